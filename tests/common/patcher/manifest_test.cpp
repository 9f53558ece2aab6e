#include "common/patcher/manifest.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(EncodePatchManifestTest, RoundTrips) {
  PatchManifest m{1, "7", "2024-01-01T00:00:00Z", {{"a/b c.dat", 3, kDigest}}};
  auto back = DecodePatchManifest(EncodePatchManifest(m));
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->Version, "7");
  EXPECT_EQ(back->GeneratedAt, "2024-01-01T00:00:00Z");
  EXPECT_EQ(back->Files, m.Files);
}

}  // namespace
}  // namespace common
