#pragma once
// Our own web sites. The opener admits "https://" addresses on these hosts
// only, and the interface builds its links from the same names.
#include <array>
#include <string_view>

namespace vellanes::config::hosts {

// A further site of the maker; the interface never addresses it.
inline constexpr std::string_view kMakerSecondSite = "vellanes.app";
// The maker's site: it carries the page on which a remote stack is followed.
inline constexpr std::string_view kMakerSite = "vellanes.com";
// The product's site: it carries the help and support pages.
inline constexpr std::string_view kProductSite = "vellanes.io";

// In the order in which the opener's address scope lists them.
inline constexpr std::array<std::string_view, 3> kOpenerHosts = {kMakerSecondSite, kMakerSite,
                                                                 kProductSite};

}  // namespace vellanes::config::hosts
