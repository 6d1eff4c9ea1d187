// The lines of the reliability report, from the values WMI gives.
#pragma once

#include <string>
#include <vector>

// "yyyymmdd".
std::string FormatWmiDate(int year, int month, int day);
// The stability index times 10, rounded to the nearest integer, a half to the even one.
long long StabilityIndexTimesTen(double index);
// "yyyy-mm-dd", TAB, the index times 10; from the first 8 characters of TimeGenerated.
std::string FormatIndexLine(const std::string& timeGenerated, double index);
// TimeGenerated's first 14 characters, TAB, source, TAB, event id, TAB, then every insertion
// string followed by ";" (control characters and ";" inside a string become "_").
std::string FormatRecordLine(const std::string& timeGenerated, const std::string& source, long long eventId,
                             const std::vector<std::string>& insertionStrings);
