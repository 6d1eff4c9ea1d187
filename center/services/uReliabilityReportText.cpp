#include "center/services/uReliabilityReportText.h"

#include <cmath>
#include <cstdio>

std::string FormatWmiDate(int year, int month, int day) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", year, month, day);
  return buffer;
}

long long StabilityIndexTimesTen(double index) {
  const double value = index * 10;
  if (!std::isfinite(value) || std::fabs(value) > 1e15) return 0;
  const double floor = std::floor(value);
  const double rest = value - floor;
  long long result = static_cast<long long>(floor);
  if (rest > 0.5 || (rest == 0.5 && (result % 2 != 0))) ++result;
  return result;
}

std::string FormatIndexLine(const std::string& timeGenerated, double index) {
  const std::string day = timeGenerated.substr(0, 8);
  std::string date = day.size() == 8 ? day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2) : day;
  return date + "\t" + std::to_string(StabilityIndexTimesTen(index));
}

std::string FormatRecordLine(const std::string& timeGenerated, const std::string& source, long long eventId,
                             const std::vector<std::string>& insertionStrings) {
  std::string line = timeGenerated.substr(0, 14) + "\t" + source + "\t" + std::to_string(eventId) + "\t";
  for (std::string text : insertionStrings) {
    for (char& c : text)
      if (static_cast<unsigned char>(c) < 32 || c == ';') c = '_';
    line += text + ";";
  }
  return line;
}
