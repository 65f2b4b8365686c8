// The urlparse tool: JSON lines in, one JSON line out for each.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Run {
    std::string output;
    int status = -1;
};

Run run_tool(const std::string& input) {
    const auto input_path =
        std::filesystem::temp_directory_path() / ("urlparse-input-" + std::to_string(::getpid()));
    std::ofstream(input_path) << input;
    const std::string command =
        std::string(CORVENA_BINARY_DIR "/tools/urlparse/urlparse < ") + input_path.string();
    Run run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char chunk[4096];
    while (const auto n = std::fread(chunk, 1, sizeof chunk, pipe)) run.output.append(chunk, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::filesystem::remove(input_path);
    return run;
}

TEST(UrlparseTool, AnswersEachLine) {
    const auto run = run_tool(
        "\"HTTP://192.168.1.10\"\n"
        "[\"../b?c#d\", \"https://user@École.example:8443/x/y\"]\n"
        "\"http://\"\n"
        "[\"a\", \"no base\"]\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output,
              R"({"href":"http://192.168.1.10/","protocol":"http:","username":"","password":"",)"
              R"("host":"192.168.1.10","hostname":"192.168.1.10","port":"","pathname":"/",)"
              R"("search":"","hash":""})"
              "\n"
              R"({"href":"https://user@xn--cole-9oa.example:8443/b?c#d","protocol":"https:",)"
              R"("username":"user","password":"","host":"xn--cole-9oa.example:8443",)"
              R"("hostname":"xn--cole-9oa.example","port":"8443","pathname":"/b","search":"?c",)"
              R"("hash":"#d"})"
              "\n"
              R"({"failure":true})"
              "\n"
              R"({"failure":true})"
              "\n");
}

TEST(UrlparseTool, StopsAtALineOfAnotherShape) {
    for (const char* bad : {"42\n", "[\"a\"]\n", "not json\n"}) {
        const auto run = run_tool(std::string("\"a:b\"\n") + bad + "\"c:d\"\n");
        EXPECT_EQ(run.status, 2) << bad;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << bad;
    }
}

}  // namespace
