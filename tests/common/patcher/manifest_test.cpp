#include "common/patcher/manifest.h"

#include "common/base/json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace common {
namespace {

const std::string kDigest(64, 'a');

std::string Entry(const std::string& path, const std::string& size = "1",
                  const std::string& sha = "\"" + kDigest + "\"") {
  return R"({"path":)" + json::Value(path).dump() + R"(,"size":)" + size + R"(,"sha256":)" + sha +
         "}";
}

std::string Doc(const std::string& files, const std::string& head = R"("schema":1,"version":"5.2")") {
  return "{" + head + R"(,"files":[)" + files + "]}";
}

TEST(DecodePatchManifestTest, NormalisesEntries) {
  auto m = DecodePatchManifest(Doc(
      Entry("Data\\Local\\Item.dat", "0", "\"" + std::string(64, 'F') + "\"") + "," +
      Entry(" ./Data//x.dat ")));
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->Schema, 1);
  EXPECT_EQ(m->Version, "5.2");
  ASSERT_EQ(m->Files.size(), 2u);
  EXPECT_EQ(m->Files[0], (PatchFile{"Data/Local/Item.dat", 0, std::string(64, 'f')}));
  EXPECT_EQ(m->Files[1].Path, "Data/x.dat");
}

TEST(DecodePatchManifestTest, AcceptsEdgesOfTheFormat) {
  // Blanks around the version are kept; keys match without regard to case;
  // unknown keys are ignored; "files" may be empty or null.
  auto m = DecodePatchManifest(R"({"SCHEMA":1,"Version":"  5.2 ","generated_at":"now","x":[1],"files":null})");
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->Version, "  5.2 ");
  EXPECT_EQ(m->GeneratedAt, "now");
  EXPECT_TRUE(m->Files.empty());
  EXPECT_TRUE(DecodePatchManifest(Doc("")));
}

TEST(DecodePatchManifestTest, ErrorTexts) {
  const struct {
    std::string body;
    const char* error;
  } cases[] = {
      {R"({"version":"1","files":[]})", "schema de manifest no soportado: 0"},
      {R"({"schema":2,"version":"1"})", "schema de manifest no soportado: 2"},
      {R"({"schema":1,"version":" \t "})", "manifest sin version"},
      {R"({"schema":1})", "manifest sin version"},
      {Doc(Entry("a") + "," + Entry("../x")), "archivo 2: ruta fuera del cliente: ../x"},
      {Doc(Entry("a") + "," + Entry("b") + "," + Entry("  ")), "archivo 3: ruta vacía"},
      {Doc(Entry("/etc/x")), "archivo 1: ruta absoluta no permitida: /etc/x"},
      // A terminal escape, or a line feed that would forge a second path in a
      // list: no client file is named so.
      {Doc(Entry("a") + "," + Entry("Data/\x1b]0;owned\x07x.dat")),
       "archivo 2: ruta con caracteres de control no permitida: Data/\\x1b]0;owned\\x07x.dat"},
      {Doc(Entry("Data/a.dat\nData/b.dat")),
       "archivo 1: ruta con caracteres de control no permitida: Data/a.dat\\nData/b.dat"},
      {Doc(Entry("Data\\x", "-1")), "archivo Data/x: size inválido"},
      // Both bad: the size is reported.
      {Doc(Entry("x", "-1", "\"zz\"")), "archivo x: size inválido"},
      {Doc(Entry("x", "0", "\"" + std::string(63, 'a') + "\"")), "archivo x: sha256 inválido"},
      {Doc(Entry("x", "0", "\"" + kDigest + " \"")), "archivo x: sha256 inválido"},
      {Doc(Entry("x", "0", "\"" + std::string(63, 'a') + "g\"")), "archivo x: sha256 inválido"},
      {Doc(Entry("Data/a.dat") + "," + Entry("data/A.DAT")),
       "archivo duplicado en manifest: data/A.DAT"},
      {Doc(Entry("Data/Item.dat") + "," + Entry("data\\Item.dat") + "," +
           Entry("./DATA/item.dat")),
       "archivo duplicado en manifest: data/Item.dat"},
  };
  for (const auto& c : cases) {
    auto m = DecodePatchManifest(c.body);
    ASSERT_FALSE(m) << c.body;
    EXPECT_EQ(m.error().message(), c.error) << c.body;
  }
}

TEST(DecodePatchManifestTest, DocumentErrorsKeepTheDecoderCause) {
  for (const std::string& body : {
           Doc("") + R"({"schema":1})",                  // a second value follows
           std::string(R"({"schema":1,"version":"1")"),  // cut short
           Doc(Entry("x", "\"12\"")),                    // size as text
           Doc(Entry("x", "1.5")),                       // fractional size
           std::string(R"({"schema":"1"})"),
           std::string(R"([1])"),
           std::string(""),
       }) {
    auto m = DecodePatchManifest(body);
    ASSERT_FALSE(m) << body;
    EXPECT_TRUE(m.error().message().starts_with("manifest JSON inválido: ")) << m.error().message();
    ASSERT_NE(m.error().cause(), nullptr);
    EXPECT_EQ(m.error().message(), "manifest JSON inválido: " + m.error().cause()->message());
  }
}

TEST(ValidatePatchManifestTest, RewritesInPlaceAndStopsAtTheFirstFailure) {
  PatchManifest m{1, "v", "", {{"A\\b", 1, std::string(64, 'C')}, {"../x", 1, kDigest}}};
  auto st = ValidatePatchManifest(m);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "archivo 2: ruta fuera del cliente: ../x");
  ASSERT_NE(st.error().cause(), nullptr);
  EXPECT_EQ(st.error().cause()->message(), "ruta fuera del cliente: ../x");
  EXPECT_EQ(m.Files[0], (PatchFile{"A/b", 1, std::string(64, 'c')}));
  EXPECT_EQ(m.Files[1].Path, "../x");
}

// Windows drops trailing dots and blanks of every element, so each pair names
// one file on disk there (manifest_win32_test shows it on the real system).
TEST(ValidatePatchManifestTest, PathsForOneFileOnDiskAreDuplicates) {
  const struct {
    std::vector<std::string> paths;
    const char* error;
  } cases[] = {
      {{"a.dat", "a.dat."}, "archivo duplicado en manifest: a.dat."},
      {{"a.dat.", "A.DAT"}, "archivo duplicado en manifest: A.DAT"},
      {{"Data/a.dat", "Data./a.dat . ."}, "archivo duplicado en manifest: Data./a.dat . ."},
      {{"Data/x", "data/.../DATA/x"}, "archivo duplicado en manifest: data/.../DATA/x"},
      // Still in list order: the first entry that fails decides.
      {{"a", "a.", "../x"}, "archivo duplicado en manifest: a."},
      {{"a", "../x", "a."}, "archivo 2: ruta fuera del cliente: ../x"},
      {{"a", "b", "b.", "a."}, "archivo duplicado en manifest: b."},
  };
  for (const auto& c : cases) {
    PatchManifest m{1, "1", "", {}};
    for (const auto& p : c.paths) m.Files.push_back({p, 1, kDigest});
    auto st = ValidatePatchManifest(m);
    ASSERT_FALSE(st) << c.paths.back();
    EXPECT_EQ(st.error().message(), c.error);
  }
  PatchManifest distinct{1, "1", "", {{"a.dat", 1, kDigest}, {"a.dat_", 1, kDigest},
                                      {"a..dat", 1, kDigest}, {"Data/a.dat", 1, kDigest}}};
  EXPECT_TRUE(ValidatePatchManifest(distinct));
}

// 8192 distinct paths on which a 64-bit MurmurHash64A (libstdc++'s std::hash)
// gives one value whatever its seed: each is 13 pairs of 8-byte blocks, every
// pair either a,a or b,b, where b's block mix differs from a's in the top bit
// only, which the next multiplication carries out and the second block of the
// pair cancels. A duplicate check driven by that hash makes n² comparisons.
std::vector<std::string> CollidingPaths() {
  constexpr uint64_t kMul = 0xc6a4a7935bd1e995ULL;
  uint64_t inverse = kMul;  // Newton's iteration for the inverse modulo 2^64
  for (int i = 0; i < 5; ++i) inverse *= 2 - kMul * inverse;
  auto shift_mix = [](uint64_t v) { return v ^ (v >> 47); };  // its own inverse
  auto mix = [&](uint64_t k) { return shift_mix(k * kMul) * kMul; };
  auto unmix = [&](uint64_t y) { return shift_mix(y * inverse) * inverse; };
  // Bytes that every path rule keeps as they are: no separators, dots,
  // blanks or capitals, and high bytes only where they cannot form UTF-8.
  std::string allowed = "abcdefghijklmnopqrstuvwxyz0123456789-_!#$%&'()+,;=@[]^`{}~";
  for (int c = 0x80; c < 0xc0; ++c) allowed += static_cast<char>(c);
  for (int c = 0xf8; c < 0x100; ++c) allowed += static_cast<char>(c);
  auto block = [](uint64_t k) { return std::string(reinterpret_cast<const char*>(&k), 8); };
  auto usable = [&](const std::string& b) {
    return b.find_first_not_of(allowed) == std::string::npos;
  };
  uint64_t state = 1;
  std::string a, b;
  do {
    uint64_t k = 0;
    for (int i = 0; i < 8; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      k |= static_cast<uint64_t>(static_cast<unsigned char>(allowed[(state >> 33) % allowed.size()]))
           << (8 * i);
    }
    a = block(k);
    b = block(unmix(mix(k) ^ (uint64_t{1} << 63)));
  } while (!usable(b));
  std::vector<std::string> paths;
  for (unsigned bits = 0; bits < (1u << 13); ++bits) {
    std::string p;
    for (int i = 0; i < 13; ++i) p += (bits >> i & 1) ? b + b : a + a;
    paths.push_back(std::move(p));
  }
  return paths;
}

TEST(ValidatePatchManifestTest, PathsCraftedToCollideCostNoMoreThanOthers) {
  const std::vector<std::string> colliding = CollidingPaths();
  auto time_validation = [](const std::vector<std::string>& paths) {
    PatchManifest m{1, "1", "", {}};
    for (const auto& p : paths) m.Files.push_back({p, 1, kDigest});
    const auto start = std::chrono::steady_clock::now();
    auto st = ValidatePatchManifest(m);
    EXPECT_TRUE(st) << st.error().message();
    return std::chrono::steady_clock::now() - start;
  };
  // The same paths, each with its own prefix: nothing collides.
  std::vector<std::string> ordinary;
  for (size_t i = 0; i < colliding.size(); ++i) ordinary.push_back(std::to_string(i) + colliding[i]);
  const auto plain = time_validation(ordinary);
  const auto crafted = time_validation(colliding);
  // About the same, against hundreds of times more for n² comparisons.
  EXPECT_LT(crafted, 5 * plain + std::chrono::milliseconds(500));
}

TEST(ValidatePatchManifestTest, TotalSizeMustFitInSixtyFourBits) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const struct {
    std::vector<int64_t> sizes;
    bool valid;
  } cases[] = {
      {{kMax}, true},
      {{kMax, 0}, true},
      {{kMax - 1, 1}, true},
      {{kMax, 1}, false},
      {{int64_t{1} << 62, int64_t{1} << 62}, false},
      {{1, kMax / 2, kMax / 2, 1}, false},
  };
  for (const auto& c : cases) {
    PatchManifest m{1, "1", "", {}};
    for (int64_t size : c.sizes) m.Files.push_back({"f" + std::to_string(m.Files.size()), size, kDigest});
    auto st = ValidatePatchManifest(m);
    EXPECT_EQ(static_cast<bool>(st), c.valid) << c.sizes.size() << " entries";
    if (!st) {
      EXPECT_EQ(st.error().message(), "tamaño total del manifest fuera de rango");
    }
  }
}

TEST(DecodePatchManifestTest, RefusesNestingNoDocumentNeeds) {
  const std::string deep = std::string(1 << 20, '[') + std::string(1 << 20, ']');
  for (const std::string& body : {deep, std::string(16 << 20, '['),
                                  Doc(Entry("x") + "," + std::string(40, '[') + std::string(40, ']'))}) {
    auto m = DecodePatchManifest(body);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().message(),
              "manifest JSON inválido: json: anidamiento demasiado profundo (más de 32 niveles)");
  }
}

TEST(EncodePatchManifestTest, RoundTrips) {
  PatchManifest m{1, "7", "2024-01-01T00:00:00Z", {{"a/b c.dat", 3, kDigest}}};
  auto back = DecodePatchManifest(EncodePatchManifest(m));
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->Version, "7");
  EXPECT_EQ(back->GeneratedAt, "2024-01-01T00:00:00Z");
  EXPECT_EQ(back->Files, m.Files);
}

// The document form the publishing tools write: index keys only for a file
// with an index, indented by two spaces.
TEST(EncodePatchManifestTest, WritesTheDocumentForm) {
  const std::string index(64, 'b');
  PatchManifest m{1, "7", "2024-01-01T00:00:00Z",
                  {{"a/b c.dat", 3, kDigest}, {"d.pak", 9, kDigest, PatchBlockIndexRef{40, index}}}};
  EXPECT_EQ(EncodePatchManifest(m),
            "{\n  \"schema\": 1,\n  \"version\": \"7\",\n"
            "  \"generated_at\": \"2024-01-01T00:00:00Z\",\n  \"files\": [\n"
            "    {\n      \"path\": \"a/b c.dat\",\n      \"size\": 3,\n      \"sha256\": \"" +
                kDigest +
                "\"\n    },\n"
                "    {\n      \"path\": \"d.pak\",\n      \"size\": 9,\n      \"sha256\": \"" +
                kDigest + "\",\n      \"block_index_size\": 40,\n      \"block_index_sha256\": \"" +
                index + "\"\n    }\n  ]\n}\n");
  auto back = DecodePatchManifest(EncodePatchManifest(m));
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->Files, m.Files);
  m.Files.clear();
  EXPECT_EQ(EncodePatchManifest(m),
            "{\n  \"schema\": 1,\n  \"version\": \"7\",\n"
            "  \"generated_at\": \"2024-01-01T00:00:00Z\",\n  \"files\": []\n}\n");
}

}  // namespace
}  // namespace common
