// Tables of SQLite and DuckDB files, queries, and the addresses of database servers.
#include <gmock/gmock.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "tests/data/data_test_support.h"
#include "workbench/data/database_address.h"
#include "workbench/data/duckdb_session.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

class DatabaseTest : public DataTest {
 protected:
  void MakeSqlite(const std::string& name, const std::string& sql) {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(Path(name).c_str(), &database), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << message;
    sqlite3_close(database);
  }

  void MakeDuckDb(const std::string& name, const std::vector<std::string>& statements) {
    DuckDbSession session(1);
    session.Run("ATTACH " + SqlText(Path(name)) + " AS made");
    session.Run("USE made");
    for (const std::string& sql : statements) session.Run(sql);
    session.Run("USE memory");
    session.Run("DETACH made");
  }

  std::string Shown(const std::string& name, const TablePart& part = {}) {
    return Show(ReadPart(name.empty() ? "" : Path(name), part));
  }
};

TEST_F(DatabaseTest, SqliteTypes) {
  const struct {
    const char* declared;
    const char* values;  // of x, in order
    const char* expected;
  } rows[] = {
      {"INTEGER", "(1), (NULL), (-3)", "x: 1 . -3"},
      {"INTEGER", "(9007199254740993), (4)", "x: 2[9007199254740993] 1[4]"},
      {"REAL", "(0.1), (NULL), (1e300)", "x: 0.1 . 1e+300"},
      {"", "(1), (2.5)", "x: 1 2.5"},
      {"TEXT", "('b'), ('a'), ('')", "x: 2[b] 1[a] ."},
      {"TEXT", "('1'), ('02')", "x: 2[1] 1[02]"},
      {"", "(1), ('NA'), (0.1)", "x: 1 . 0.1"},
      {"", "(1), ('low'), (0.1)", "x: 2[1] 3[low] 1[0.1]"},
      {"BOOLEAN", "(1), (0)", "x: 1[true] 0[false]"},
      {"BOOLEAN", "(1), (2)", "x: 1 2"},
      {"DATE", "('1970-01-03'), ('1970-01-01')", "x: 2 0"},
      {"INTEGER", "(NULL), (NULL)", "x: . ."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.values);
    std::filesystem::remove(Path("a.sqlite"));
    MakeSqlite("a.sqlite", "CREATE TABLE t (x " + std::string(row.declared) +
                               ", b BLOB); INSERT INTO t (x) VALUES " + row.values +
                               "; UPDATE t SET b = x'00ff';");
    EXPECT_EQ(Shown("a.sqlite"), row.expected);
  }
}

TEST_F(DatabaseTest, TablesAndQueries) {
  MakeSqlite("a.db",
             "CREATE TABLE loans (x, y); INSERT INTO loans VALUES (1, 'a'), (2, 'b'), (3, 'a');"
             "CREATE TABLE \"odd \"\" name\" (z); INSERT INTO \"odd \"\" name\" VALUES (5);"
             "CREATE VIEW good AS SELECT x FROM loans WHERE y = 'a';");
  MakeDuckDb("a.duckdb", {"CREATE TABLE loans AS SELECT * FROM (VALUES (1, 'a'), (2, 'b'), (3, 'a')) t(x, y)",
                          "CREATE TABLE \"odd \"\" name\" AS SELECT 5 AS z",
                          "CREATE VIEW good AS SELECT x FROM loans WHERE y = 'a'", "CREATE SCHEMA old",
                          "CREATE TABLE old.loans AS SELECT 7 AS w"});
  for (const std::string name : {"a.db", "a.duckdb"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Shown(name, TableOf("good")), "x: 1 3");
    EXPECT_EQ(Shown(name, TableOf("odd \" name")), "z: 5");
    EXPECT_EQ(Shown(name, QueryPart("SELECT y, x AS twice FROM loans WHERE x > 1; ")),
              "y: 2[b] 1[a] | twice: 2 3");
    EXPECT_EQ(Shown(name, QueryPart("SELECT x FROM loans ORDER BY x DESC -- the last first")), "x: 3 2 1");
    EXPECT_THAT(ErrorOf([&] { Shown(name); }), HasSubstr("tables (")) << "several";
    EXPECT_THAT(ErrorOf([&] { Shown(name, TableOf("lons")); }), HasSubstr("There is no table \"lons\""));
    EXPECT_THAT(ErrorOf([&] { Shown(name, QueryPart("SELECT nothing FROM loans")); }), HasSubstr("nothing"));
    EXPECT_THAT(ErrorOf([&] { Shown(name, QueryPart("DELETE FROM loans")); }), HasSubstr("Cannot read"));
    EXPECT_THAT(ErrorOf([&] { Shown(name, TableOf("good", "SELECT 1")); }), HasSubstr("exclude"));
  }
  std::filesystem::copy(Path("a.duckdb"), Path("duck.db"));
  EXPECT_EQ(Shown("duck.db", TableOf("old.loans")), "w: 7");
  EXPECT_EQ(Shown("a.db", TableOf("loans")), "x: 1 2 3 | y: 1[a] 2[b] 1[a]");
  EXPECT_EQ(Shown("a.duckdb", TableOf("main.loans")), "x: 1 2 3 | y: 1[a] 2[b] 1[a]");
  EXPECT_EQ(Shown("a.duckdb", TableOf("old.loans")), "w: 7");
  EXPECT_THAT(ErrorOf([&] { Shown("a.duckdb", TableOf("loans")); }),
              HasSubstr("in the schemas main and old"));
  EXPECT_THAT(ErrorOf([&] { ReadTable(WriteFile("no.sqlite", "this is no database at all")); }),
              HasSubstr("not a database"));
  EXPECT_THAT(ErrorOf([&] { ReadTable(WriteFile("no.duckdb", "this is no database at all")); }),
              HasSubstr("Cannot read"));
}

TEST_F(DatabaseTest, AFileOfANewerDuckDbIsRefusedWithWhatToDo) {
  MakeDuckDb("new.duckdb", {"CREATE TABLE t AS SELECT 1 AS x"});
  std::fstream file(Path("new.duckdb"), std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(52).write("v99.1.0", 8);  // the version of DuckDB that wrote it
  file.close();
  EXPECT_THAT(ErrorOf([&] { Shown("new.duckdb"); }),
              MatchesRegex("Cannot read .*new.duckdb: .*; DuckDB v99.1.0 wrote it, and DuckDB v[0-9.]+ reads "
                           "it here: .* Parquet files .*STORAGE_VERSION 'v[0-9]+.[0-9]+.0'.*"));
  std::filesystem::resize_file(Path("new.duckdb"), 40);
  EXPECT_THAT(ErrorOf([&] { Shown("new.duckdb"); }), Not(HasSubstr("wrote it")));
}

// Changes that another program has not copied into the file yet would be lost silently.
TEST_F(DatabaseTest, ChangesBesideTheFileAreNotOverlooked) {
  sqlite3* database = nullptr;
  ASSERT_EQ(sqlite3_open(Path("live.sqlite").c_str(), &database), SQLITE_OK);
  sqlite3_exec(database, "PRAGMA journal_mode = wal; CREATE TABLE t (x); INSERT INTO t VALUES (1);", nullptr,
               nullptr, nullptr);
  EXPECT_THAT(ErrorOf([&] { Shown("live.sqlite"); }), HasSubstr("live.sqlite-wal holds changes"));
  sqlite3_close(database);
  EXPECT_EQ(Shown("live.sqlite"), "x: 1");
}

TEST_F(DatabaseTest, QueriesOverFiles) {
  const std::string a = SqlText(WriteFile("a.csv", "id,x\n1,2.5\n2,3.5\n"));
  const std::string b =
      SqlText(WriteFile("b.json", "{\"id\": 2, \"y\": \"u\"}\n{\"id\": 1, \"y\": \"v\"}\n"));
  EXPECT_EQ(Shown("", QueryPart("SELECT x, y FROM " + a + " JOIN " + b + " USING (id) ORDER BY x")),
            "x: 2.5 3.5 | y: 2[v] 1[u]");
  EXPECT_THAT(ErrorOf([&] { Shown("", QueryPart("SELECT * FROM 'missing.csv'")); }),
              HasSubstr("Cannot read the query: "));
  // Nothing is fetched, and nothing is written.
  EXPECT_THAT(ErrorOf([&] { Shown("", QueryPart("SELECT * FROM 'https://example.invalid/a.csv'")); }),
              HasSubstr("Cannot read the query: "));
  ErrorOf([&] {
    Shown("", QueryPart("SELECT 1) TO 'x'; COPY (SELECT 1) TO " + SqlText(Path("out.csv")) + "; SELECT (1"));
  });
  EXPECT_FALSE(std::filesystem::exists(Path("out.csv")) && std::filesystem::file_size(Path("out.csv")) > 0);
  EXPECT_THAT(ErrorOf([&] { Shown("a.csv", QueryPart("SELECT 1")); }), HasSubstr("without DATA"));
}

TEST(DatabaseAddressTest, Parts) {
  const DatabaseAddress whole = ParseDatabaseAddress(
      "postgresql://an%61:s%2Fcret@db.example.org:5433/sales?sslmode=require&table=loans&x=1");
  EXPECT_EQ(whole.server, DatabaseServer::kPostgres);
  EXPECT_EQ(whole.user, "ana");
  EXPECT_EQ(whole.password, "s/cret");
  EXPECT_EQ(whole.host, "db.example.org");
  EXPECT_EQ(whole.port, 5433);
  EXPECT_EQ(whole.database, "sales");
  EXPECT_EQ(whole.table, "loans");
  EXPECT_EQ(whole.withoutTable, "postgresql://an%61:s%2Fcret@db.example.org:5433/sales?sslmode=require&x=1");
  EXPECT_EQ(whole.shown, "postgresql://an%61@db.example.org:5433/sales?sslmode=require&table=loans&x=1");
  EXPECT_EQ(ParseDatabaseAddress("mariadb://h").host, "h");
  EXPECT_EQ(ParseDatabaseAddress("mysql://u@h/d").server, DatabaseServer::kMySql);
  EXPECT_EQ(ParseDatabaseAddress("postgres:///d?password=p&host=/run").shown, "postgres:///d?host=/run");
  for (const std::string word : {"loans.csv", "--table=x", "a:b@c", "https://u:p@h/a.csv", ""}) {
    EXPECT_EQ(ParseDatabaseAddress(word).server, DatabaseServer::kNone);
    EXPECT_EQ(WithoutPassword(word), word);
  }
  EXPECT_THAT(ErrorOf([] { ReadTable("postgresql://nobody@127.0.0.1:1/none?table=t&connect_timeout=2"); }),
              HasSubstr("Cannot read postgresql://nobody@127.0.0.1:1/none?table=t"));
}

}  // namespace
}  // namespace velmora
