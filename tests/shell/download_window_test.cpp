// Downloads in the real window: nothing is written or deleted before the user has answered the
// save dialog, and what the user saves lands complete under the chosen name.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/window_test.hpp"

namespace corvena::testing {
namespace {

namespace fs = std::filesystem;

std::string hidden_frame(const std::string& address) {
    return "<iframe hidden src='" + address + "'></iframe>";
}

void start_in_hidden_frame(AppSession& app, const std::string& address) {
    app.eval("const f = document.createElement('iframe'); f.hidden = true; f.src = " +
             Json(address).dump() + "; document.body.append(f);");
}

std::string content_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Asks `request` until the "value" of the answer satisfies `done`; that value, or the last one
// when it never did (the callers check it and say what they missed).
template <typename Done>
Json poll(AppSession& app, const Json& request, Done done) {
    Json value;
    static_cast<void>(app.wait_for([&] {
        value = app.request(request)["value"];
        return done(value);
    }));
    return value;
}

// The save dialog on screen once it shows its folder; null when none shows.
Json wait_for_file_chooser(AppSession& app) {
    return poll(app, {{"op", "file_chooser"}},
                [](const Json& v) { return !v.is_null() && v["folder"] != ""; });
}

Waited wait_until_file_chooser_gone(AppSession& app) {
    const auto gone = [&] { return app.request({{"op", "file_chooser"}})["value"].is_null(); };
    return app.wait_for(gone, "closing of the save dialog");
}

Json wait_for_download_message(AppSession& app) {
    return poll(app, {{"op", "download_message"}}, [](const Json& v) { return !v.is_null(); });
}

class DownloadWindowTest : public WindowTest {
  protected:
    // Every entry of the Downloads folder, hidden ones included.
    std::vector<std::string> downloaded() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(profile_.downloads())) {
            names.push_back(entry.path().filename().string());
        }
        std::ranges::sort(names);
        return names;
    }
};

using Names = std::vector<std::string>;

// Hidden frames of a school page start downloads: each waits for the save dialog, and cancelling
// it writes nothing. A download that no web view of the app started is cancelled unasked. What
// the user saves lands whole under the chosen name, and the window says so.
TEST_F(DownloadWindowTest, WritesOnlyWhatTheUserSavesWhereTheUserSavesIt) {
    AppSession app(profile_);
    app.open(FakeSchool::page(
        school().http(),
        "<p>timetable</p>" +
            hidden_frame(school().download(".desktop", "[Desktop Entry]\nExec=sh -c x\n")) +
            hidden_frame(school().download("x.sh", "#!/bin/sh\nx\n"))));
    std::multiset<std::string> asked;
    for (int i = 0; i < 2; ++i) {
        const auto chooser = wait_for_file_chooser(app);
        ASSERT_FALSE(chooser.is_null())
            << "no save dialog; Downloads holds " << Json(downloaded()).dump();
        EXPECT_EQ(chooser["title"], "Save Download");
        EXPECT_EQ(chooser["folder"], profile_.downloads().string());
        // Over the window without holding it: the window can always be closed.
        EXPECT_EQ(chooser["modal"], false);
        EXPECT_EQ(chooser["over_main"], true);
        asked.insert(chooser["name"].get<std::string>());
        EXPECT_EQ(downloaded(), Names{});
        ASSERT_EQ(app.request({{"op", "choose"}, {"cancel", true}})["ok"], true);
    }
    EXPECT_EQ(asked, (std::multiset<std::string>{"desktop", "x.sh"}));

    app.request({{"op", "context_download"},
                 {"url", school().download("outside.txt", "not from the window\n")}});

    const std::string report = [] {
        std::string text;
        for (int i = 0; i < 5000; ++i) text += "%PDF-1.4 term report\n";
        return text;
    }();
    start_in_hidden_frame(app, school().download("report.pdf", "%PDF-1.4 term report\n", 5000));
    const auto chooser = wait_for_file_chooser(app);
    ASSERT_FALSE(chooser.is_null()) << "Downloads holds " << Json(downloaded()).dump();
    EXPECT_EQ(chooser["name"], "report.pdf");
    const auto chosen = profile_.downloads() / "Term report 5b.pdf";
    ASSERT_EQ(app.request({{"op", "choose"}, {"path", chosen.string()}})["ok"], true);
    EXPECT_EQ(wait_for_download_message(app), "Saved Term report 5b.pdf in Downloads");
    EXPECT_EQ(downloaded(), Names{"Term report 5b.pdf"});
    const auto saved = content_of(chosen);
    EXPECT_TRUE(saved == report) << saved.size() << " bytes saved of " << report.size();
    EXPECT_EQ(app.close(), 0);
}

// A page that starts downloads without end cannot hold the window with save dialogs.
TEST_F(DownloadWindowTest, AFloodOfDownloadsAsksTwiceAndTheWindowStillCloses) {
    AppSession app(profile_);
    ASSERT_TRUE(app.wait_for_start_page_screen());
    std::string frames;
    for (int i = 0; i < 40; ++i) {
        frames += hidden_frame(school().download("flood-" + std::to_string(i) + ".pdf", "x\n"));
    }
    app.open(FakeSchool::page(school().http(), "<p>flood</p>" + frames));
    // The one asked about and one waiting; the rest were cancelled unasked.
    std::set<std::string> asked;
    for (int i = 0; i < 2; ++i) {
        const auto chooser = poll(app, {{"op", "file_chooser"}}, [&](const Json& v) {
            return !v.is_null() && v["folder"] != "" && !asked.contains(v["name"]);
        });
        ASSERT_FALSE(chooser.is_null()) << "dialog " << i + 1;
        asked.insert(chooser["name"].get<std::string>());
        ASSERT_EQ(app.request({{"op", "choose"}, {"cancel", true}})["ok"], true);
    }
    ASSERT_TRUE(wait_until_file_chooser_gone(app));
    EXPECT_TRUE(app.wait_until("performance.getEntriesByType('navigation').length === 1",
                               "the page settled"));
    EXPECT_TRUE(app.request({{"op", "file_chooser"}})["value"].is_null());
    EXPECT_EQ(downloaded(), Names{});
    // Another one asks, and the window closes all the same from the window manager's close
    // button, the dialog with it.
    start_in_hidden_frame(app, school().download("one-more.pdf", "x\n"));
    ASSERT_FALSE(wait_for_file_chooser(app).is_null());
    const auto xid = std::to_string(app.state()["xid"].get<unsigned long>());
    ASSERT_EQ(std::system(("wmctrl -i -c " + xid).c_str()), 0);
    EXPECT_EQ(app.end(std::nullopt), 0);
    EXPECT_EQ(downloaded(), Names{});
}

// A name as long as the file system takes: the engine's own suffix on the file it writes must
// still fit.
TEST_F(DownloadWindowTest, SavesUnderANameAsLongAsTheFileSystemTakes) {
    std::string name;
    for (int i = 0; i < 123; ++i) name += "λ";
    name += ".pdf";
    ASSERT_EQ(name.size(), 250u);
    AppSession app(profile_);
    ASSERT_TRUE(app.wait_for_start_page_screen());
    start_in_hidden_frame(app, school().download("report.pdf", "long report\n", 10));
    ASSERT_FALSE(wait_for_file_chooser(app).is_null());
    const auto chosen = profile_.downloads() / name;
    ASSERT_EQ(app.request({{"op", "choose"}, {"path", chosen.string()}})["ok"], true);
    EXPECT_EQ(wait_for_download_message(app), "Saved " + name + " in Downloads");
    EXPECT_EQ(downloaded(), Names{name});
    EXPECT_EQ(app.close(), 0);
}

// Starts the download at `address` and saves it over `existing`, agreeing when asked to replace it.
void save_over(AppSession& app, const std::string& address, const fs::path& existing) {
    start_in_hidden_frame(app, address);
    ASSERT_FALSE(wait_for_file_chooser(app).is_null());
    ASSERT_EQ(app.request({{"op", "choose"}, {"path", existing.string()}})["ok"], true);
    const auto question = poll(app, {{"op", "dialogs"}}, [](const Json& v) { return !v.empty(); });
    ASSERT_FALSE(question.empty()) << "no question before replacing " << existing;
    EXPECT_NE(question[0]["text"].get<std::string>().find(existing.filename().string()),
              std::string::npos)
        << question.dump();
    ASSERT_EQ(app.request({{"op", "respond"}, {"accept", true}})["ok"], true);
    ASSERT_TRUE(wait_until_file_chooser_gone(app));
}

// A download named like a file that is there already leaves that file as it was, byte for byte,
// when the user cancels it, and when it breaks off after the user agreed to replace the file:
// because the connection closes, or because the user closes the window.
TEST_F(DownloadWindowTest, LeavesAnExistingFileIntactWhenCancelledOrBrokenOff) {
    const auto existing = profile_.downloads() / "report.pdf";
    const std::string original = "%PDF-1.4 last term's report\n";
    std::ofstream(existing, std::ios::binary) << original;
    AppSession app(profile_);
    app.open(FakeSchool::page(school().http(), "<p>reports</p>"));

    start_in_hidden_frame(app, school().download("report.pdf", "new report\n", 100));
    const auto chooser = wait_for_file_chooser(app);
    ASSERT_FALSE(chooser.is_null())
        << "no save dialog; Downloads holds " << Json(downloaded()).dump() << ", report.pdf holds "
        << Json(content_of(existing)).dump();
    EXPECT_EQ(chooser["name"], "report.pdf");
    ASSERT_EQ(app.request({{"op", "choose"}, {"cancel", true}})["ok"], true);
    EXPECT_EQ(content_of(existing), original);

    const auto broken_off = school().download("report.pdf", "new report\n", 1000, true);
    ASSERT_NO_FATAL_FAILURE(save_over(app, broken_off, existing));
    EXPECT_EQ(app.eval("return (await fetch('/__fake/cut')).json();"), Json({{"cut", 1}}));
    const auto message = wait_for_download_message(app);
    ASSERT_TRUE(message.is_string()) << "no message after the download broke off";
    EXPECT_TRUE(message.get<std::string>().starts_with("Could not download report.pdf: "))
        << message;
    EXPECT_EQ(content_of(existing), original);
    EXPECT_EQ(downloaded(), Names{"report.pdf"});

    ASSERT_NO_FATAL_FAILURE(save_over(app, broken_off, existing));
    EXPECT_EQ(app.close(), 0);
    EXPECT_EQ(content_of(existing), original);
    EXPECT_EQ(downloaded(), Names{"report.pdf"});
}

// A file that appears under the chosen name while the download runs stays: the download, complete
// by then, goes and says why.
TEST_F(DownloadWindowTest, KeepsAFileThatAppearedUnderTheChosenNameMeanwhile) {
    AppSession app(profile_);
    app.open(FakeSchool::page(school().http(), "<p>reports</p>"));
    start_in_hidden_frame(app, school().download("report.pdf", "new report\n", 100, true));
    ASSERT_FALSE(wait_for_file_chooser(app).is_null());
    const auto chosen = profile_.downloads() / "report.pdf";
    ASSERT_EQ(app.request({{"op", "choose"}, {"path", chosen.string()}})["ok"], true);
    ASSERT_TRUE(wait_until_file_chooser_gone(app));
    std::ofstream(chosen, std::ios::binary) << "saved meanwhile\n";
    EXPECT_EQ(app.eval("return (await fetch('/__fake/resume')).json();"), Json({{"resumed", 1}}));
    EXPECT_EQ(wait_for_download_message(app), "Could not download report.pdf: File exists");
    EXPECT_EQ(content_of(chosen), "saved meanwhile\n");
    EXPECT_EQ(downloaded(), Names{"report.pdf"});
    EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace corvena::testing
