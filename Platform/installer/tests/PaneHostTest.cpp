// The pane host's navigation: the order of exit and enter calls, panes that
// move on while being entered (passed over without being exited), the ends
// of the page list, and the text front end driven by a script.
#include "Platform/installer/PaneHost.h"
#include "Platform/installer/TextFrontEnd.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace installer;

// One log for all probes, so that a test can check the order of calls between panes as well as
// within one.
std::vector<std::string> g_calls;

// A pane that records its notifications and can be told to move on while
// being entered.
class Probe : public InstallerPane {
public:
    explicit Probe(std::string name) : m_name(std::move(name)) {}
    std::string title() const override { return m_name; }
    void willEnterPane(InstallerSectionDirection direction) override
    {
        // The direction is logged as its enum value: "a.enter0" is forward, "a.enter1" backward.
        g_calls.push_back(m_name + ".enter" + std::to_string(direction));
        if (skipForward && direction == InstallerDirectionForward)
            gotoNextPane();
        if (skipBackward && direction != InstallerDirectionForward)
            gotoPreviousPane();
    }
    bool shouldExitPane(InstallerSectionDirection direction) override
    {
        // Only a refusal is logged, so the expected lists of the other tests need no entry for
        // panes that let the user go.
        if (keep)
            g_calls.push_back(m_name + ".kept" + std::to_string(direction));
        return !keep;
    }
    void willExitPane(InstallerSectionDirection direction) override
    {
        g_calls.push_back(m_name + ".exit" + std::to_string(direction));
    }

    bool skipForward = false;
    bool skipBackward = false;
    // The pane keeps the user: it refuses to be left.
    bool keep = false;

private:
    std::string m_name;
};

// GoogleTest builds a new fixture for each test, so every test starts with an empty log and probes
// whose flags are all false.
class Navigation : public ::testing::Test {
protected:
    Navigation() { g_calls.clear(); }
    Probe a{"a"}, b{"b"}, c{"c"};
};

TEST_F(Navigation, ContinueExitsThenEntersAndBackDoesTheSameBackward)
{
    PaneHost host({&a, &b, &c});
    EXPECT_EQ(host.PageTitle(), "Introduction");
    EXPECT_FALSE(host.Back());
    EXPECT_TRUE(host.Continue());
    EXPECT_TRUE(host.Continue());
    EXPECT_EQ(host.PageTitle(), "b");
    EXPECT_TRUE(host.Back());
    // Two Continues reach b, and Back exits b before it enters a again. The refused Back on the
    // introduction leaves no entry.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.enter0", "a.exit0", "b.enter0", "b.exit1", "a.enter1"}));
    // From a, the three moves lead to b, c and the summary.
    EXPECT_TRUE(host.Continue());
    EXPECT_TRUE(host.Continue());
    EXPECT_TRUE(host.Continue());
    EXPECT_TRUE(host.OnSummary());
    EXPECT_EQ(host.CurrentPane(), nullptr);
    EXPECT_FALSE(host.Continue());
    // The summary has no pane to exit, so going back from it only enters c.
    EXPECT_TRUE(host.Back());
    EXPECT_EQ(host.PageTitle(), "c");
    EXPECT_EQ(g_calls.back(), "c.enter1");
}

TEST_F(Navigation, APaneThatMovesOnWhileEnteredIsNotExited)
{
    b.skipForward = true;
    b.skipBackward = true;
    PaneHost host({&a, &b, &c});
    host.Continue();
    host.Continue();
    EXPECT_EQ(host.PageTitle(), "c");
    host.Back();
    EXPECT_EQ(host.PageTitle(), "a");
    // b is entered once in each direction but has no exit entry, while a and c are exited as
    // usual.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.enter0", "a.exit0", "b.enter0", "c.enter0", "c.exit1",
                                                 "b.enter1", "a.enter1"}));
}

TEST_F(Navigation, SkippingRunsToTheEndsOfThePageList)
{
    // a passes the user on both ways and c only forward, so the skips run into both ends of the
    // list.
    a.skipForward = a.skipBackward = true;
    c.skipForward = true;
    PaneHost host({&a, &b, &c});
    host.Continue();
    EXPECT_EQ(host.PageTitle(), "b");
    // b is left backward, a is entered and asks to go back again, which ends on the introduction,
    // where there is no pane to enter.
    host.Back();
    EXPECT_EQ(host.PageIndex(), 0u);
    host.Continue();
    // The first Continue passes over a to b; this one enters c, which moves on to the summary.
    host.Continue();
    EXPECT_TRUE(host.OnSummary());
}

TEST_F(Navigation, AMoveAskedOutsideEnteringIsAContinueOrBack)
{
    PaneHost host({&a, &b});
    host.Continue();
    // a is no longer being entered, so the request runs as a full Continue, with a's exit before
    // b's entry.
    a.gotoNextPane();
    EXPECT_EQ(host.PageTitle(), "b");
    a.gotoNextPane();  // not the current pane: ignored
    EXPECT_EQ(host.PageTitle(), "b");
    b.gotoPreviousPane();
    EXPECT_EQ(host.PageTitle(), "a");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.enter0", "a.exit0", "b.enter0", "b.exit1", "a.enter1"}));
    host.Quit();
    EXPECT_FALSE(host.Continue());
    // a is the current pane here, so it is the Quit that stops this request.
    a.gotoNextPane();
    EXPECT_EQ(host.PageTitle(), "a");
}

TEST_F(Navigation, APaneThatKeepsTheUserIsNeitherExitedNorLeft)
{
    PaneHost host({&a, &b});
    host.Continue();
    a.keep = true;
    EXPECT_FALSE(host.Continue());
    EXPECT_FALSE(host.Back());
    EXPECT_EQ(host.PageTitle(), "a");
    // A pane's own request is put to shouldExitPane too, so a pane that keeps the user cannot move
    // itself on.
    a.gotoNextPane();
    EXPECT_EQ(host.PageTitle(), "a");
    a.keep = false;
    EXPECT_TRUE(host.Continue());
    EXPECT_EQ(host.PageTitle(), "b");
    // The refusals come from Continue (0), Back (1) and gotoNextPane (0); a.exit0 appears only
    // once keep is cleared.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.enter0", "a.kept0", "a.kept1", "a.kept0", "a.exit0", "b.enter0"}));

    // The front end never reaches the summary past it.
    Probe kept{"kept"};
    kept.keep = true;
    PaneHost front({&kept});
    class : public InstallerSection {
    public:
        // May be empty, because the front end takes its panes from the host and asks the section
        // only for the summary.
        std::vector<InstallerPane*> panes() override { return {}; }
    } section;
    // The first "c" enters the pane and the other three are refused, so the run ends with the
    // input and returns 1.
    std::istringstream in("c\nc\nc\nc\n");
    std::ostringstream out;
    EXPECT_EQ(RunTextFrontEnd(front, section, in, out), 1);
    EXPECT_EQ(out.str().find("== Summary =="), std::string::npos) << out.str();
}

// A pane with a pop-up and one with a table, for the front end.
class PopUpPane : public InstallerPane {
public:
    PopUpPane()
    {
        // Adding "one" first selects it, so a later selection of "three" shows as a change.
        for (char const* item : {"one", "two", "three"})
            menu.addItemWithTitle(item);
    }
    std::string title() const override { return "Pick"; }
    PopUpButton* popUpButton() override { return &menu; }
    PopUpButton menu;
};

// Serves as its own data source, with a switch column and a text column both drawn from states.
class TablePane : public InstallerPane, public TableDataSource {
public:
    std::string title() const override { return "Tick"; }
    TableDataSource* tableView() override { return this; }
    std::vector<std::string> columnIdentifiers() const override { return {"box", "note"}; }
    long numberOfRows() const override { return 2; }
    TableCell objectValue(std::string const& column, long row) const override
    {
        TableCell cell;
        cell.kind = column == "box" ? TableCell::Switch : TableCell::Text;
        // Any non-zero state reads "Yes", so the mixed row 1 (-1) does too.
        cell.title = column == "box" ? "row" + std::to_string(row) : (states[row] ? "Yes" : "No");
        cell.state = states[row];
        // Row 1 is disabled, so that choosing it must leave its state alone.
        cell.enabled = row != 1;
        cell.dimmed = states[row] == 0;
        return cell;
    }
    void setObjectValue(std::string const& column, long row, int value) override { states[row] = value; }
    int states[2] = {1, -1};
};

class Summary : public InstallerSection {
public:
    std::vector<InstallerPane*> panes() override { return {}; }
    std::string summary() const override { return "all done\n"; }
};

TEST(TextFrontEnd, RunsAScript)
{
    PopUpPane pick;
    TablePane tick;
    Summary summary;
    PaneHost host({&pick, &tick});
    // "c" enters Pick, 3 selects "three" and 9 is ignored; "c" enters Tick, 1 toggles row 0, 2
    // meets the disabled row and x is unknown. "b" returns to Pick, then two "c" lead through Tick
    // to the summary, and the last one ends the run with 0.
    std::istringstream in("c\n3\n9\nc\n1\n2\nx\nb\nc\nc\nc\n");
    std::ostringstream out;
    EXPECT_EQ(RunTextFrontEnd(host, summary, in, out), 0);
    EXPECT_EQ(pick.menu.indexOfSelectedItem(), 2);  // 9 is out of range: kept
    EXPECT_EQ(tick.states[0], 0);                   // toggled
    EXPECT_EQ(tick.states[1], -1);                  // disabled: kept
    const std::string text = out.str();
    EXPECT_NE(text.find(" (*) 3. three"), std::string::npos) << text;
    // State 0 gives an empty box and a dimmed note, which is printed in brackets.
    EXPECT_NE(text.find(" 1. [ ] row0  (No)"), std::string::npos) << text;
    EXPECT_NE(text.find(" 2. [-] row1  Yes"), std::string::npos) << text;
    EXPECT_NE(text.find("unknown command: x"), std::string::npos);
    EXPECT_NE(text.find("== Summary ==\nall done\n"), std::string::npos);

    PaneHost again({&pick});
    // The "c" after "q" is never read, since quitting returns at once.
    std::istringstream quit("c\nq\nc\n");
    EXPECT_EQ(RunTextFrontEnd(again, summary, quit, out), 1);
    // The return value 1 also stands for input that ended; HasQuit tells the two apart.
    EXPECT_TRUE(again.HasQuit());
    // Input that stops on a pane, with no "q", returns 1 as well.
    std::istringstream ends("c\n");
    PaneHost third({&pick});
    EXPECT_EQ(RunTextFrontEnd(third, summary, ends, out), 1);
}

}  // namespace
