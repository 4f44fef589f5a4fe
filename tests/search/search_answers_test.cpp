/*
 * Feeds answer texts straight to custom_search_links and site_search_api_links, with no server
 * involved. The first expects its JSON inside a JSONP call, the second plain JSON. Both signal an
 * answer they cannot accept by throwing SearchAnswerError, which refusal turns into a string that
 * a table can compare. The tests cover the size and depth bounds, then which entries of a good
 * answer are kept, then which answers are refused whole.
 */
#include <gtest/gtest.h>

#include <functional>

#include "search/search_answers.h"

namespace varrowen {

namespace {

using Links = std::vector<std::string>;

// Nested lists `levels` deep, e.g. 2 -> "[[]]".
std::string nested_lists(size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

// The reader's message when it refuses the text; "" when it reads it.
std::string refusal(const std::function<Links(std::string_view)>& read, const std::string& text) {
  // Only SearchAnswerError is caught; another exception escapes and fails the test. The links
  // themselves are dropped, since just the outcome matters here.
  try {
    read(text);
    return "";
  } catch (const SearchAnswerError& e) {
    return e.what();
  }
}

// Each bound is tried at its exact value, which must be read, and one past it, which must be
// refused with a message naming the bound.
TEST(SearchAnswers, BoundedInSizeAndNesting) {
  // Each answer padded with spaces to exactly `size` bytes, or nested to `levels` in all.
  const auto custom_of_size = [](size_t size) {
    const std::string head = "cb({\"blockData\":[]}";
    // The head is 19 bytes and the closing parenthesis one, so size 100 gets 80 spaces. A size
    // below 20 would wrap around. The padding lies inside the wrapper, and the bound counts the
    // wrapper too.
    return head + std::string(size - head.size() - 1, ' ') + ")";
  };
  const auto api_of_size = [](size_t size) {
    const std::string head = "{\"result_vos\":[]}";
    // The head is 17 bytes and nothing follows the padding, so size 100 gets 83 spaces.
    return head + std::string(size - head.size(), ' ');
  };
  // Three levels hold the link: the object, its list, the entry.
  const auto custom_nested = [](size_t levels) {
    // For 64 levels the link is 61 nested lists; levels must be at least 3, or the unsigned
    // subtraction wraps around.
    return "cb({\"blockData\":[{\"linkurl\":" + nested_lists(levels - 3) + "}]})";
  };
  const auto api_nested = [](size_t levels) {
    return "{\"result_vos\":[{\"url\":" + nested_lists(levels - 3) + "}]}";
  };
  const size_t kBytes = kMaxSearchAnswerBytes;
  const auto kLevels = static_cast<size_t>(kMaxSearchAnswerDepth);
  struct Case {
    const char* name;
    std::function<Links(std::string_view)> read;
    std::string text;
    const char* refused_as;  // "" when read
  };
  // In the last case the stray brace comes before the 100 nested lists, so the text is refused as
  // malformed: whichever problem the parser meets first decides the message.
  const Case cases[] = {
      {"custom at the size bound", custom_search_links, custom_of_size(kBytes), ""},
      {"custom over it", custom_search_links, custom_of_size(kBytes + 1), "larger than 1 MiB"},
      {"api at the size bound", site_search_api_links, api_of_size(kBytes), ""},
      {"api over it", site_search_api_links, api_of_size(kBytes + 1), "larger than 1 MiB"},
      {"custom at the depth bound", custom_search_links, custom_nested(kLevels), ""},
      {"custom over it", custom_search_links, custom_nested(kLevels + 1), "deeper than 64"},
      {"api at the depth bound", site_search_api_links, api_nested(kLevels), ""},
      {"api over it", site_search_api_links, api_nested(kLevels + 1), "deeper than 64"},
      {"malformed before the depth bound", site_search_api_links,
       "{\"result_vos\":[}" + nested_lists(100), "not JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = refusal(c.read, c.text);
    if (*c.refused_as == '\0') {
      EXPECT_EQ(message, "");
    } else {
      EXPECT_NE(message.find(c.refused_as), std::string::npos) << message;
    }
  }
  // A deep link within the bound is kept as its JSON text.
  EXPECT_EQ(custom_search_links(custom_nested(kLevels)), Links{nested_lists(kLevels - 3)});
}

// An unfit entry is skipped without failing the answer. Dropped are values that are not strings,
// entries that are not objects, relative addresses, other schemes, an empty host, and addresses
// with a space or control character. The scheme matches in either case, and a kept address is
// returned exactly as it was sent.
TEST(SiteSearchApiAnswer, TakesOnlyStringsHoldingAbsoluteWebAddresses) {
  const Links links = site_search_api_links(R"({"total":9,"result_vos":[
      {"url":"https://blog.csdn.net/u/article/details/1","title":"<em>t</em>"},
      {"url":42}, {"url":null}, {"url":["https://a.example/"]}, {"title":"no url"}, "https://x/",
      {"url":"/u/article/details/2"}, {"url":"//blog.csdn.net/3"}, {"url":"ftp://a.example/"},
      {"url":"https:///path"}, {"url":"https://a.example/a b"}, {"url":"https://a.example/\u0000x"},
      {"url":"https://a.example/\t"}, {"url":"-https://a.example/"},
      {"url":"HTTP://Blog.Csdn.Net/u/article/details/4"},
      {"url":"https://blog.csdn.net/u/article/details/1"},
      {"url":"http://127.0.0.1:8080/p?q=c%2B%2B#top"}
  ]})");
  EXPECT_EQ(links, (Links{"https://blog.csdn.net/u/article/details/1",
                          "HTTP://Blog.Csdn.Net/u/article/details/4",
                          "https://blog.csdn.net/u/article/details/1",  // repeats stay
                          "http://127.0.0.1:8080/p?q=c%2B%2B#top"}));
}

// These fail as a whole instead of giving an empty list, so that a wrong answer cannot pass for a
// search without results. Bad UTF-8 is refused even in a field that holds no link.
TEST(SiteSearchApiAnswer, AnswerOfAnotherShapeIsRefused) {
  struct Case {
    const char* name;
    const char* text;
  };
  for (const Case& c : {
           Case{"empty", ""},
           Case{"HTML", "<html><body>搜索</body></html>"},
           Case{"JSONP", "cb({\"result_vos\":[]})"},
           Case{"trailing text", "{\"result_vos\":[]} x"},
           Case{"a list", "[{\"url\":\"https://a.example/\"}]"},
           Case{"no result_vos", "{\"result\":[]}"},
           Case{"result_vos an object", "{\"result_vos\":{\"url\":\"https://a.example/\"}}"},
           Case{"result_vos null", "{\"result_vos\":null}"},
           Case{"not UTF-8", "{\"result_vos\":[],\"t\":\"\xC0\xAF\"}"},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(site_search_api_links(c.text), SearchAnswerError);
  }
  // White space around the JSON is allowed, while other trailing text is not.
  EXPECT_EQ(site_search_api_links(" {\"result_vos\":[]}\n"), Links{});
}

}  // namespace

}  // namespace varrowen
