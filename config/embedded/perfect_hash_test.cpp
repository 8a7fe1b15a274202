// The lookup hash against a table whose slot assignment is known: the key and
// displacements of the shipped interface's 56 files.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string_view>
#include <utility>

#include "config/embedded/embedded_files.hpp"

namespace vellanes::config {
namespace {

// The key, the displacements and the entry count belong together: a path's slot comes from all
// three, so changing one of them invalidates every slot number expected below.
constexpr std::uint64_t kKey = 0x67e18e683f05158aULL;
// The generator makes one bucket per five paths, rounded up, which for 56 paths is (56 + 4) / 5 =
// 12 pairs. Order matters, because a path's bucket number is its index into this array. Both
// halves of a pair stay below 56, the bound of the generator's search.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 12> kDisplacements{{
    {0, 0}, {3, 19}, {1, 0}, {0, 13}, {0, 22}, {22, 51}, {0, 5}, {9, 29}, {5, 22}, {0, 11}, {1, 2}, {0, 1},
}};
constexpr std::size_t kEntries = 56;

// The named files of that table (its two SVG images are not named).
constexpr std::string_view kPaths[] = {
    "/index.html",
    "/assets/index-o4jnaxwc.js",
    "/assets/index-BYkDfFrD.css",
    "/assets/index.es-CCK_RWYP.js",
    "/assets/html2canvas.esm-CxAm6TWk.js",
    "/assets/purify.es-CZUSjC4S.js",
    "/assets/geist-cyrillic-400-normal-DnEqMUkt.woff2",
    "/assets/geist-cyrillic-400-normal-DoYExElg.woff",
    "/assets/geist-cyrillic-500-normal-C6JjjZZ1.woff2",
    "/assets/geist-cyrillic-500-normal-DEcJ8qix.woff",
    "/assets/geist-cyrillic-600-normal-64f_Uksv.woff",
    "/assets/geist-cyrillic-600-normal-X9X0urb-.woff2",
    "/assets/geist-cyrillic-700-normal-Bby3OhD7.woff2",
    "/assets/geist-cyrillic-700-normal-rSfeQ698.woff",
    "/assets/geist-latin-400-normal-BnFbi-1n.woff",
    "/assets/geist-latin-400-normal-DSkA1yZt.woff2",
    "/assets/geist-latin-500-normal-CIqOcbcu.woff",
    "/assets/geist-latin-500-normal-DJ9fwJi3.woff2",
    "/assets/geist-latin-600-normal-C4XfSTOc.woff2",
    "/assets/geist-latin-600-normal-CvyQaDJg.woff",
    "/assets/geist-latin-700-normal-BKs1SfBc.woff",
    "/assets/geist-latin-700-normal-CKFtLPQ7.woff2",
    "/assets/geist-latin-ext-400-normal-BP0SqLoz.woff2",
    "/assets/geist-latin-ext-400-normal-CxhClfoC.woff",
    "/assets/geist-latin-ext-500-normal-0UPWgPJt.woff2",
    "/assets/geist-latin-ext-500-normal-Cp7xHeNA.woff",
    "/assets/geist-latin-ext-600-normal-CEqX-wEv.woff2",
    "/assets/geist-latin-ext-600-normal-ei6D1j5L.woff",
    "/assets/geist-latin-ext-700-normal-DPScEqPK.woff",
    "/assets/geist-latin-ext-700-normal-V3Z5_AfI.woff2",
    "/assets/geist-mono-cyrillic-400-normal-BPBWmzPh.woff",
    "/assets/geist-mono-cyrillic-400-normal-Ce5q_31Z.woff2",
    "/assets/geist-mono-cyrillic-500-normal-CJBLNVQT.woff2",
    "/assets/geist-mono-cyrillic-500-normal-mNhfPmgl.woff",
    "/assets/geist-mono-latin-400-normal-CoULgQGM.woff",
    "/assets/geist-mono-latin-400-normal-LC9RFr9I.woff2",
    "/assets/geist-mono-latin-500-normal-D3o2eNa9.woff2",
    "/assets/geist-mono-latin-500-normal-DOxI7kZ4.woff",
    "/assets/geist-mono-latin-ext-400-normal-Cgks_Qgx.woff2",
    "/assets/geist-mono-latin-ext-400-normal-CxNRRMGd.woff",
    "/assets/geist-mono-latin-ext-500-normal-CQcGuCNt.woff2",
    "/assets/geist-mono-latin-ext-500-normal-diTenJ8L.woff",
    "/fontawesome/css/fontawesome.css",
    "/fontawesome/css/brands.css",
    "/fontawesome/css/solid.css",
    "/fontawesome/css/light.css",
    "/fontawesome/css/regular.css",
    "/fontawesome/webfonts/fa-brands-400.woff2",
    "/fontawesome/webfonts/fa-solid-900.woff2",
    "/fontawesome/webfonts/fa-light-300.woff2",
    "/fontawesome/webfonts/fa-regular-400.woff2",
    "/fontawesome/webfonts/fa-brands-400.ttf",
    "/fontawesome/webfonts/fa-light-300.ttf",
    "/fontawesome/webfonts/fa-regular-400.ttf",
};

// Gives a path's slot, or 56 when there is none. That value lies one past the last slot, so it
// can't pass for a real one in the checks below.
std::size_t slot_of(std::string_view path) {
  const auto slot = perfect_hash_slot(kKey, kDisplacements, kEntries, path);
  // EXPECT rather than ASSERT, since ASSERT's bare return doesn't compile in a function that
  // returns a value. The test therefore runs on after a failure, and the fallback below has to be
  // usable.
  EXPECT_TRUE(slot.has_value()) << path;
  return slot.value_or(kEntries);
}

// Checks four fixed slots, including both ends of the range (0 and 55), then checks that the named
// paths collide nowhere.
TEST(PerfectHashSlot, ReproducesTheKnownAssignment) {
  EXPECT_EQ(slot_of("/index.html"), 13u);
  EXPECT_EQ(slot_of("/assets/index-o4jnaxwc.js"), 22u);
  EXPECT_EQ(slot_of("/fontawesome/webfonts/fa-brands-400.ttf"), 55u);
  EXPECT_EQ(slot_of("/assets/geist-latin-600-normal-CvyQaDJg.woff"), 0u);

  // Collects the slots taken so far; insert reports false in its second member when a slot is
  // already there, which exposes a collision.
  std::set<std::size_t> slots;
  for (const std::string_view path : kPaths) {
    const std::size_t slot = slot_of(path);
    EXPECT_LT(slot, kEntries) << path;
    EXPECT_TRUE(slots.insert(slot).second) << path << " shares slot " << slot;
  }
  // With 54 distinct slots, all below 56, exactly two remain free, and the next check pins them to
  // 25 and 28.
  EXPECT_EQ(slots.size(), std::size(kPaths));
  // The two images that are not named take the two slots left over.
  EXPECT_EQ(slots.count(25) + slots.count(28), 0u);
}

// These paths are not in the table but still get some slot in range, so a slot alone doesn't prove
// that a path is present.
TEST(PerfectHashSlot, HashesExactlyThePathBytes) {
  // Any change of the bytes (case, a terminator, a trailing slash) moves the
  // path off its slot in this table.
  EXPECT_NE(slot_of("/Index.html"), 13u);
  // The explicit length 12 keeps the zero byte after the 11 characters of the path. Without it the
  // view would end at the zero and hash the same bytes as the real path, giving slot 13.
  EXPECT_NE(slot_of(std::string_view("/index.html\0", 12)), 13u);
  EXPECT_NE(slot_of("/index.html/"), 13u);
}

// The bucket count and the entry count both serve as divisors in a modulo, so a zero in either
// must give nullopt before any division. The three cases are both empty, no displacements, and no
// entries.
TEST(PerfectHashSlot, AnEmptyMapHasNoSlot) {
  EXPECT_EQ(perfect_hash_slot(0xb33780d1db3dcb27ULL, {}, 0, "/index.html"), std::nullopt);
  EXPECT_EQ(perfect_hash_slot(kKey, {}, kEntries, "/index.html"), std::nullopt);
  EXPECT_EQ(perfect_hash_slot(kKey, kDisplacements, 0, "/index.html"), std::nullopt);
}

}  // namespace
}  // namespace vellanes::config
