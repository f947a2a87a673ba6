/*
 * Drives a PaneHost from text commands, one per line, and prints the page again after each command
 * that does not end the run. RunTextFrontEnd trims and sorts out the line, sends moves to the host
 * and numbers to Choose, which changes the current pane's control. PrintPage reads everything
 * afresh from the host and the pane, so a refused move simply shows the same page again.
 */
#include "Platform/installer/TextFrontEnd.h"

#include <cstdlib>
#include <istream>
#include <ostream>
#include <string>

namespace installer {

namespace {

void PrintPage(PaneHost const& host, InstallerSection const& section, std::ostream& out)
{
    out << "== " << host.PageTitle() << " ==\n";
    if (host.OnSummary())
        out << section.summary();
    if (InstallerPane* pane = host.CurrentPane()) {
        if (PopUpButton const* popUp = pane->popUpButton()) {
            auto const& items = popUp->itemTitles();
            for (size_t i = 0; i < items.size(); ++i)
                out << (static_cast<long>(i) == popUp->indexOfSelectedItem() ? " (*) " : " ( ) ") << i + 1 << ". "
                    << items[i] << "\n";
        }
        if (TableDataSource const* table = pane->tableView()) {
            auto const columns = table->columnIdentifiers();
            for (long row = 0; row < table->numberOfRows(); ++row) {
                out << " " << row + 1 << ".";
                for (std::string const& column : columns) {
                    const TableCell cell = table->objectValue(column, row);
                    // The sign is tested first because a mixed state (-1) would otherwise count as
                    // on.
                    if (cell.kind == TableCell::Switch)
                        out << (cell.state < 0 ? " [-] " : cell.state ? " [x] " : " [ ] ") << cell.title;
                    else if (cell.kind == TableCell::Text)
                        out << "  " << (cell.dimmed ? "(" + cell.title + ")" : cell.title);
                }
                out << "\n";
            }
        }
    }
    out << "[number] choose, c continue" << (host.PageIndex() > 0 ? ", b back" : "") << ", q quit\n";
}

void Choose(PaneHost& host, long number, std::ostream& out)
{
    InstallerPane* pane = host.CurrentPane();
    // The introduction and the summary have no pane, and a typed 0 is below the first item.
    if (!pane || number < 1) {
        out << "nothing to choose here\n";
        return;
    }
    if (PopUpButton* popUp = pane->popUpButton()) {
        // The pop-up ignores an index past its end, so the old selection stays. A pane with a
        // pop-up never gets as far as its table here.
        popUp->selectItemAtIndex(number - 1);
        return;
    }
    if (TableDataSource* table = pane->tableView()) {
        if (number > table->numberOfRows())
            return;
        const auto columns = table->columnIdentifiers();
        for (std::string const& column : columns) {
            const TableCell cell = table->objectValue(column, number - 1);
            // Each enabled switch in the row is toggled. A mixed switch (-1) is non-zero and so
            // becomes 0, not 1.
            if (cell.kind == TableCell::Switch && cell.enabled)
                table->setObjectValue(column, number - 1, cell.state ? 0 : 1);
        }
    }
}

}  // namespace

int RunTextFrontEnd(PaneHost& host, InstallerSection const& section, std::istream& in, std::ostream& out)
{
    PrintPage(host, section, out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(" \t\r");
        // Cuts blanks at both ends, and the carriage return of piped CRLF text: "  c\r" has its
        // first and last kept character at 2, giving "c". A line of blanks alone becomes empty and
        // only prints the page again.
        line = start == std::string::npos ? "" : line.substr(start, line.find_last_not_of(" \t\r") - start + 1);
        if (line == "q") {
            host.Quit();
            return 1;
        }
        if (line == "c") {
            // Tested before Continue, which returns false on the summary just as it does when a
            // pane keeps the user.
            if (host.OnSummary())
                return 0;
            host.Continue();
        } else if (line == "b") {
            host.Back();
        } else if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
            // Only digits get here, so there is no sign to handle; a number too large for long
            // comes back as LONG_MAX, which the range checks behind Choose reject.
            Choose(host, std::strtol(line.c_str(), nullptr, 10), out);
        } else if (!line.empty()) {
            out << "unknown command: " << line << "\n";
        }
        PrintPage(host, section, out);
    }
    return 1;
}

}  // namespace installer
