// A Jet connection across fork: the child that goes on using what it
// inherited gets answers from a reader of its own, and neither using nor
// destroying its copy ends or disturbs the parent's reader.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "ado/ado.h"
#include "jet_fixture.h"

namespace {

int Count(ado::_ConnectionPtr& c, const std::string& table) {
    return c->Execute("SELECT COUNT(*) AS N FROM " + table, nullptr, ado::adCmdText)
        ->ValueAt(0)
        .ToInt32();
}

// Row counts of the Northwind sample tables, as published with it.
struct TableRows {
    const char* table;
    int rows;
};

TEST(JetFork, ParentAndChildEachGetTheirOwnAnswers) {
    ado::_ConnectionPtr parent = ovextest::OpenJet(ovextest::JetFixture("nwind.mdb"));
    ASSERT_EQ(Count(parent, "Customers"), 91);  // the parent's reader is running

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Nothing of the test framework runs here; the exit status says it all.
        int status = 0;
        try {
            if (Count(parent, "Orders") != 830) status = 1;
            if (Count(parent, "Customers") != 91) status = 2;
            parent->Close();
        } catch (...) {
            status = 3;
        }
        _exit(status);
    }
    // While the child works, the parent asks for tables of its own.
    const TableRows tables[] = {{"Products", 77}, {"Employees", 9}, {"Suppliers", 29}};
    for (const TableRows& t : tables) EXPECT_EQ(Count(parent, t.table), t.rows) << t.table;
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    // The child has closed its copy and gone: the parent's reader still answers.
    EXPECT_EQ(Count(parent, "Shippers"), 3);
    EXPECT_EQ(Count(parent, "Categories"), 8);
}

}  // namespace
