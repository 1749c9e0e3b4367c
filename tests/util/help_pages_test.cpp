#include "util/help_pages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace tess {
namespace {

namespace fs = std::filesystem;

const fs::path kManual = fs::path(TESSARON_SOURCE_DIR) / "docs" / "manual";

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A local link "page.html#anchor" (either part may be empty) leads to a page of the
// manual and, with an anchor, to an element of that page with that id.
::testing::AssertionResult resolves(const std::string& link, const fs::path& from) {
    const std::size_t hash = link.find('#');
    const std::string file = link.substr(0, hash);
    const fs::path page = file.empty() ? from : kManual / file;
    if (!fs::is_regular_file(page)) return ::testing::AssertionFailure() << link << ": no page " << page;
    if (hash == std::string::npos) return ::testing::AssertionSuccess();
    const std::string id = "id=\"" + link.substr(hash + 1) + "\"";
    if (readFile(page).find(id) == std::string::npos)
        return ::testing::AssertionFailure() << link << ": no " << id << " in " << page.filename();
    return ::testing::AssertionSuccess();
}

TEST(HelpPages, EveryContextOpensAnExistingPageAndPart) {
    std::set<std::string_view> pages;
    for (HelpContext c : kAllHelpContexts) {
        EXPECT_TRUE(resolves(std::string(helpPage(c)), kManual / "index.html")) << static_cast<int>(c);
        pages.insert(helpPage(c));
    }
    EXPECT_EQ(helpPage(HelpContext::Contents), "index.html");
    EXPECT_GE(pages.size(), 7u) << "contexts collapsed onto too few pages";
}

TEST(HelpPages, ManualLinksAndStylesheetResolve) {
    const std::regex ref(R"re((?:href|src)="([^"]*)")re");
    int pagesSeen = 0;
    for (const auto& entry : fs::directory_iterator(kManual)) {
        if (entry.path().extension() != ".html") continue;
        ++pagesSeen;
        const std::string html = readFile(entry.path());
        EXPECT_NE(html.find("<title>"), std::string::npos) << entry.path().filename();
        for (std::sregex_iterator it(html.begin(), html.end(), ref), end; it != end; ++it) {
            const std::string link = (*it)[1];
            if (link.find(':') != std::string::npos) continue;  // not a page of ours
            EXPECT_TRUE(resolves(link, entry.path())) << "in " << entry.path().filename();
        }
    }
    EXPECT_EQ(pagesSeen, 8);
}

// The pictures (drawn by scripts/screenshot --manual): every <img> shows a PNG of the
// manual and says in words what it shows, every page about windows shows some, and
// no picture is shipped that no page shows.
TEST(HelpPages, PicturesAreShownDescribedAndNoneIsSpare) {
    const std::regex img(R"re(<img\s[^>]*>)re");
    const std::regex src(R"re(src="images/([^"/]+)")re");
    const std::regex alt(R"re(alt="[^"]{10,}")re");
    std::set<std::string> shown;
    for (const char* page : {"start.html", "main.html", "options.html", "groups.html", "rescue.html"}) {
        const std::string html = readFile(kManual / page);
        int pictures = 0;
        for (std::sregex_iterator it(html.begin(), html.end(), img), end; it != end; ++it) {
            const std::string tag = it->str();
            std::smatch m;
            EXPECT_TRUE(std::regex_search(tag, alt)) << page << ": " << tag;
            ASSERT_TRUE(std::regex_search(tag, m, src)) << page << ": " << tag;
            const std::string head = readFile(kManual / "images" / m[1].str()).substr(0, 8);
            EXPECT_EQ(head, std::string("\x89PNG\r\n\x1a\n", 8)) << page << ": " << m[1];
            shown.insert(m[1]);
            ++pictures;
        }
        EXPECT_GT(pictures, 0) << page << " shows no window";
    }
    for (const auto& entry : fs::directory_iterator(kManual / "images"))
        EXPECT_EQ(shown.count(entry.path().filename().string()), 1u) << entry.path().filename() << " is on no page";
}

// F1 opens the page of the window that has it.
TEST(HelpPages, EachWindowHasItsPage) {
    const struct {
        const char* window;
        const char* page;
    } cases[] = {
        {"frmOptions", "options.html"},          {"frmSage", "options.html#schedule"},
        {"frmStartUp", "options.html#schedule"}, {"frmCustFiles2", "groups.html"},
        {"frmFormat", "rescue.html"},            {"frmFirstRun", "start.html#firstrun"},
        {"", "main.html"},                       {"frmMsgBox", "main.html"},
    };
    for (const auto& c : cases) EXPECT_EQ(helpPage(helpContextOfWindow(c.window)), c.page) << c.window;
}

}  // namespace
}  // namespace tess
