// The maker's addresses, in one place: every link, form and text of the center and of the
// configuration program takes them from here, and the shipped data that must carry one as text
// (the description's send command) is checked against them by the tests. They are on the reserved
// example domain: the system has no site of its own, and a domain someone else may own is no
// place to send users or their mail.
#pragma once

#include <string_view>

inline constexpr char kMakerDomain[] = "velmoratools.example";
// The maker's web site; every link into it starts with this.
inline constexpr char kMakerSiteAddress[] = "https://www.velmoratools.example/";
// The product's own page (the about box's link).
inline constexpr char kProductWebAddress[] = "https://www.velmoratools.example/zelquar/";
// Support mail: the about box, the configuration sent to support.
inline constexpr char kSupportMailAddress[] = "support@velmoratools.example";
// The newsletter's subscribe and unsubscribe mail.
inline constexpr char kNewsletterSubscribeAddress[] = "subscribe@velmoratools.example";
inline constexpr char kNewsletterUnsubscribeAddress[] = "unsubscribe@velmoratools.example";

// Whether the address is on the maker's domain: the domain after "@" or a ".", up to the address's
// end or a "/".
constexpr bool IsOnMakerDomain(std::string_view address) {
  const std::string_view domain = kMakerDomain;
  for (size_t at = 1; at + domain.size() <= address.size(); ++at) {
    if (address[at - 1] != '@' && address[at - 1] != '.') continue;
    bool same = true;
    for (size_t i = 0; i < domain.size() && same; ++i) same = address[at + i] == domain[i];
    if (same && (at + domain.size() == address.size() || address[at + domain.size()] == '/')) return true;
  }
  return false;
}
static_assert(IsOnMakerDomain(kMakerSiteAddress) &&
              IsOnMakerDomain(kProductWebAddress) &&
              IsOnMakerDomain(kSupportMailAddress) &&
              IsOnMakerDomain(kNewsletterSubscribeAddress) &&
              IsOnMakerDomain(kNewsletterUnsubscribeAddress),
              "every address of the maker is on the maker's domain");
