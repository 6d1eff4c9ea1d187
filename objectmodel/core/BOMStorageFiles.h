// What happens when the file of a model object's own storage does not read as a document. By
// default the reading error is raised and ends the load of the whole tree; a program may take such
// failures over for the objects it chooses (the object then loads as if the file did not exist).
#pragma once

#include <functional>
#include <string>

class IBOMObject;

// Called with the object, the file's path and the reading error; true takes the failure over.
using TOwnStorageReadFailure =
    std::function<bool(IBOMObject& object, const std::string& path, const std::string& error)>;
// Installs the routine (none: every failure is raised); returns the previous one.
TOwnStorageReadFailure SetOwnStorageReadFailure(TOwnStorageReadFailure routine);
