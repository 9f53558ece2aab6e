/*
 * Walks the text once, appending to the current word until an unquoted blank ends it; a trailing
 * backslash is dropped.
 */
#include "launcher/platform/shell_words.h"

#include <utility>

namespace launcher::platform {

std::vector<std::string> splitShellWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(std::exchange(word, {}));
      inWord = false;
      continue;
    }
    // Set before any quote is read, so an empty pair such as '' still yields one empty word.
    inWord = true;
    if (c == '\\') {
      if (i + 1 < text.size()) word += text[++i];
    } else if (c == '\'') {
      // An unclosed single quote takes the rest of the text.
      size_t end = text.find('\'', i + 1);
      if (end == std::string_view::npos) end = text.size();
      word += text.substr(i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // Inside double quotes a backslash is dropped only before a double quote, a backslash, $
        // or a backtick; before any other character it stays in the word.
        if (text[i] == '\\' && i + 1 < text.size() &&
            std::string_view("\"\\$`").find(text[i + 1]) != std::string_view::npos)
          ++i;
        word += text[i];
      }
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

}  // namespace launcher::platform
