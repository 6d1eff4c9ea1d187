// One-call access to single registry values. Each call opens its own key on the given root, does
// one thing and closes it; none raises. Access goes to the running process's registry view.
#pragma once

#include <windows.h>

#include <string>

// False when the key or value is missing or the value is no 32-bit number; else value = number != 0.
bool RegistryReadBool(HKEY root, const std::string& key, const std::string& name, bool& value);
// False when the key or value is missing or the value is no (plain or expandable) string.
bool RegistryReadString(HKEY root, const std::string& key, const std::string& name, std::string& text);
// Create the key when missing and write a 32-bit 1 or 0.
bool RegistryWriteBool(HKEY root, const std::string& key, const std::string& name, bool value);
// Create the key when missing and write a plain string.
bool RegistryWriteString(HKEY root, const std::string& key, const std::string& name, const std::string& text);
// Opens the key (creating it when missing) and deletes the value; false when it is missing.
bool RegistryDeleteValue(HKEY root, const std::string& key, const std::string& name);
