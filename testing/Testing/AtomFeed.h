// Atom feeds as the design and language feeds serve them, for a test's HTTP server to hand out.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Testing {

// One entry, its content as HTML text (already escaped as the test wants it).
inline std::string AtomEntry(const std::string& title, const std::string& content) {
  return "<entry><title>" + title + "</title><content type=\"html\">" + content + "</content></entry>";
}

// A feed around entries already written out.
inline std::string AtomFeedText(const std::string& entries, const std::string& title = "Designs") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>" + title +
         "</title>" + entries + "</feed>";
}

// A feed of (title, content) entries.
inline std::string AtomFeed(const std::vector<std::pair<std::string, std::string>>& entries,
                            const std::string& title = "Designs") {
  std::string text;
  for (const auto& [entryTitle, content] : entries) text += AtomEntry(entryTitle, content);
  return AtomFeedText(text, title);
}

}  // namespace Testing
