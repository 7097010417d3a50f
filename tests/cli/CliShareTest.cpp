// trasobot-cli reads maps and logs from a share as the window does, against the private smbd.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunCli.h"
#include "ShareServer.h"
#include "TestSupport.h"

namespace {

// Runs the command line program on files a test server shares and compares its exit code, output
// and saved log with those of a local run. One server, started before the first test and deleted
// after the last, serves the whole suite, so files written by one test are still there for the
// next. A test writes its inputs straight into the server's folder on disk and hands the program
// their share URLs; what the program writes goes to the test's own temporary folder.
class CliShare : public testing::Test {
protected:
    static void SetUpTestSuite() { share_ = new share_testing::TestShare({share_testing::FreePort()}); }
    static void TearDownTestSuite()
    {
        delete share_;
        share_ = nullptr;
    }
    std::string Url(const std::string& name) const
    {
        return share_testing::ShareUrl(share_->server.Port(), "soutez/" + name);
    }

    static share_testing::TestShare* share_;
    void TearDown() override { EXPECT_EQ(cli_testing::SchemaProblems(), ""); }

    testing_support::TemporaryFolder folder_;
};

share_testing::TestShare* CliShare::share_ = nullptr;

TEST_F(CliShare, DrivePlanAndCheckReadTheMapAndTheLogFromTheShare)
{
    const std::string log = testing_support::CrLfLines(testing_support::WorkedExampleLog);
    testing_support::WriteFile(share_->server.ReadOnlyFolder() / "zavod.txt", testing_support::WorkedExampleMap);
    testing_support::WriteFile(share_->server.ReadOnlyFolder() / "jizda.txt", log);

    const auto drive = cli_testing::RunCli({"drive", Url("zavod.txt")}, folder_.Path());
    EXPECT_EQ(drive.exitCode, 0) << drive.err;
    // No --out is given, so the log of a map read from the share still lands in the current
    // folder, which is local.
    EXPECT_EQ(testing_support::ReadWholeFile(folder_.Path() / "vystup.txt"), log);

    const auto plan = cli_testing::RunCli({"plan", Url("zavod.txt"), "--json", "--out", "-"}, folder_.Path());
    EXPECT_EQ(plan.exitCode, 0) << plan.err;
    EXPECT_EQ(cli_testing::JsonOf(plan)["moves"], 4);

    const auto check = cli_testing::RunCli({"check", Url("zavod.txt"), Url("jizda.txt"), "--json"}, folder_.Path());
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(cli_testing::JsonOf(check)["goal_at_line"], 4);
}

// Inputs on a share side by side: each read whole and right, in the inputs' order.
TEST_F(CliShare, ABatchOnTheShareReadsEveryInput)
{
    const std::string log = testing_support::CrLfLines(testing_support::WorkedExampleLog);
    testing_support::WriteFile(share_->server.ReadOnlyFolder() / "zavod.txt", testing_support::WorkedExampleMap);
    std::vector<std::string> arguments = {"check", Url("zavod.txt"), "--json", "-j", "4"};
    for (int i = 0; i < 8; ++i) {
        const std::string name = "jizda" + std::to_string(i) + ".txt";
        // The sixth log (i = 5) is cut after its first move, so a result that slips to another
        // place in the order shows up, and the whole run exits with 1.
        testing_support::WriteFile(share_->server.ReadOnlyFolder() / name, i == 5 ? "1,1\r\n" : log);
        arguments.push_back(Url(name));
    }
    const auto run = cli_testing::RunCli(arguments, folder_.Path());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const auto objects = cli_testing::JsonLines(run);
    ASSERT_EQ(objects.size(), 8u);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The logs start at index 5, after check, the map's URL, --json, -j and 4.
        EXPECT_EQ(objects[i]["log"], arguments[5 + i]);
        EXPECT_EQ(objects[i]["outcome"], i == 5 ? "ends_before_goal" : "valid") << objects[i];
    }
}

TEST_F(CliShare, AMissingFileOnTheShareIsTheWindowsOpenError)
{
    const std::string url = Url("chybi.txt");
    const auto run = cli_testing::RunCli({"plan", url}, folder_.Path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "trasobot-cli: Cannot open file " + url + ".") << run.err;
}

} // namespace
