#pragma once
// A fresh folder for one test, removed with everything in it afterwards.

#include <string>
#include <string_view>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  // A fresh folder with the folders below ('/'-separated UTF-8 names, such
  // as "Juegos/Edición Año Nuevo") made inside it; path() is the innermost.
  // Everything goes when the object does.
  explicit TempDir(std::string_view below);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, as UTF-8 text with the platform's separators.
  const std::string& path() const { return path_; }
  // path() joined with name.
  std::string File(std::string_view name) const;
  // Writes content to File(name) and returns that path.
  std::string Write(std::string_view name, std::string_view content) const;

 private:
  std::string root_;  // the fresh folder, removed with everything in it
  std::string path_;
};

// The content of a file, or "<missing>" when it cannot be read.
std::string ReadAll(const std::string& path);

}  // namespace testing_support
