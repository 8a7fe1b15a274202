/*
 * Checks that a document saved as a list of changes ends up on disk byte for byte as a whole save
 * would write it. changes_for plays the page: it turns kept indexes and new texts into runs, sent
 * records and the expected result, which list_of renders as compact JSON. Most of the disk tests
 * first call save_whole, which hands out a revision, and pass that to save_changes, which answers
 * only to the latest one. The parts below that, record_spans and apply_record_changes, are also
 * tested without a disk. Refusals are followed by a look at the file, to show that nothing was
 * written.
 */
#include "commands/file_operations/kept_document.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <variant>

#include "commands/file_operations/file_folder_test.hpp"

namespace vellanes::commands::file_operations {
namespace {

namespace fs = std::filesystem;

// Bare commas and no spaces, because record_spans refuses any other layout; an empty vector gives
// "[]".
std::string list_of(const std::vector<std::string>& records) {
  std::string text = "[";
  for (std::size_t i = 0; i < records.size(); ++i) text += (i ? "," : "") + records[i];
  return text + "]";
}

// The form is strict: objects only, one comma between them, and nothing before, between or after.
// "[]" is a valid list of no records, so it must give an empty vector, while a stray space or a
// final newline must give nullopt.
TEST(RecordSpans, SplitsTheCompactListAndRefusesAnyOtherText) {
  // Brackets and commas inside strings must not end a record. The first text ends in an escaped
  // backslash, so the quote after it closes the string; the second ends in an escaped backslash
  // and then an escaped quote, so only the third quote closes it.
  const std::string tricky = R"({"id":"a","text":"x,}]\"{[ \\"},{"id":"b","kept":[1,{"c":[]}],"t":"\\\""})";
  struct Case {
    std::string text;
    std::optional<std::vector<std::string>> records;
  };
  const Case cases[] = {
      {"[]", std::vector<std::string>{}},
      {R"([{"id":"a"}])", std::vector<std::string>{R"({"id":"a"})"}},
      {"[" + tricky + "]", std::vector<std::string>{R"({"id":"a","text":"x,}]\"{[ \\"})",
                                                     R"({"id":"b","kept":[1,{"c":[]}],"t":"\\\""})"}},
      {"[{},{}]", std::vector<std::string>{"{}", "{}"}},
      {R"([ {"id":"a"}])", std::nullopt},
      {R"([{"id":"a"}, {"id":"b"}])", std::nullopt},
      {R"([{"id":"a"},])", std::nullopt},
      {R"([{"id":"a"}]
)", std::nullopt},
      {"[1]", std::nullopt},
      {R"([{"id":"a"},"b"])", std::nullopt},
      {R"([{"id":"a}])", std::nullopt},
      {R"([{"id":"a"]])", std::nullopt},
      {R"([{"id":"a"}}])", std::nullopt},
      {R"({"id":"a"})", std::nullopt},
      {"[", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto spans = record_spans(c.text);
    // Compared before any dereference: past this line either both sides hold a value or both are
    // empty, and the empty case moves on to the next text.
    ASSERT_EQ(spans.has_value(), c.records.has_value()) << c.text;
    if (!spans) continue;
    std::vector<std::string> records;
    // A span is an offset and a length into the text it was made from, so cutting it out must give
    // the record without its comma.
    for (const auto& [at, length] : *spans) records.push_back(c.text.substr(at, length));
    EXPECT_EQ(records, *c.records) << c.text;
  }
}

class KeptDocumentTest : public FileFolderTest {};

// The text goes in unescaped: a caller that wants a quote inside it must pass the backslash too,
// or the record is no longer valid JSON.
std::string record(const std::string& id, const std::string& text = "task") {
  return R"({"id":")" + id + R"(","parent_id":"root","position":"a0","text":")" + text + R"(","finished":false})";
}

// One step of a new document: a record kept from the old one (by index), or a new text.
using Step = std::variant<std::size_t, std::string>;

// The runs and records a page would send for `steps`.
struct Changes {
  // Pairs of a start and a length. The start counts old records from 1, and 0 means the next sent
  // records: {1, 3, 0, 1} keeps the first three old records and then places one sent record.
  std::vector<std::uint64_t> runs;
  // In document order, since a run that starts at 0 has no index and can only take the next ones
  // in line.
  std::vector<std::string> sent;
  // The whole new document, used as the expected result; of this only the count is passed to
  // save_changes.
  std::vector<std::string> records;
};
// Merges neighbouring steps into the longest runs. Keeping 0 and 1, then a new text, then keeping
// 3 gives {1, 2, 0, 1, 4, 1}.
Changes changes_for(const std::vector<std::string>& old, const std::vector<Step>& steps) {
  Changes out;
  for (const auto& step : steps) {
    const bool kept = std::holds_alternative<std::size_t>(step);
    // Shifted by one so that 0 stays free to mark a sent record.
    const std::uint64_t from = kept ? std::get<std::size_t>(step) + 1 : 0;
    out.records.push_back(kept ? old[from - 1] : std::get<std::string>(step));
    if (!kept) out.sent.push_back(std::get<std::string>(step));
    const std::size_t n = out.runs.size();
    // A kept record joins the last run only if it comes right after it in the old document. The
    // test against 0 matters: after three new texts the last run is {0, 3}, and old index 2, whose
    // start is 3, would otherwise look like its continuation.
    const bool continues = n >= 2 && (kept ? out.runs[n - 2] != 0 && out.runs[n - 2] + out.runs[n - 1] == from
                                           : out.runs[n - 2] == 0);
    if (continues) {
      ++out.runs[n - 1];
    } else {
      out.runs.push_back(from);
      out.runs.push_back(1);
    }
  }
  return out;
}

// Each case goes through two routes, changes on top of a kept copy and a whole save, and the files
// must be equal. The cases put changes at the front, the middle and the end, where commas and
// brackets are easiest to get wrong.
TEST_F(KeptDocumentTest, ChangesAppliedWriteWhatAWholeSaveWritesByteForByte) {
  std::vector<std::string> old;
  // Every seventh record, from r0 on, carries escaped quotes, braces and brackets, so the saves
  // also meet text that looks like structure.
  for (int i = 0; i < 40; ++i) old.push_back(record("r" + std::to_string(i), i % 7 ? "plain" : "a \\\"quoted\\\", {odd} [one]"));
  // Half open: keep(0, 12) gives the indexes 0 to 11, so a case can put a new record in place of
  // index 12 and go on with keep(13, 40).
  auto keep = [](std::size_t from, std::size_t to) {
    std::vector<Step> steps;
    for (std::size_t i = from; i < to; ++i) steps.emplace_back(i);
    return steps;
  };
  auto join = [](std::vector<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"nothing changed", keep(0, 40)},
      {"one record changed", join({keep(0, 12), {record("r12", "Grüße, ✓")}, keep(13, 40)})},
      {"added at the end", join({keep(0, 40), {record("n1"), record("n2")}})},
      {"added at the front", join({{record("n1")}, keep(0, 40)})},
      {"removed here and there", join({keep(1, 5), keep(9, 10), keep(20, 39)})},
      {"changed, added and removed", join({{record("r0", "new")}, keep(1, 3), {record("n1")}, keep(5, 38),
                                           {record("r39", "")}, {record("n2", "}{")}})},
      {"every record sent again", [&] {
         std::vector<Step> steps;
         for (std::size_t i = 0; i < 40; ++i) steps.emplace_back(record("r" + std::to_string(i), "again"));
         return steps;
       }()},
      {"all removed", {}},
  };
  for (const auto& c : cases) {
    KeptDocument kept;
    // The same file serves every case, so each one starts by replacing what the case before it
    // left there.
    const std::string file = path("list.vel");
    auto first = kept.save_whole(file, list_of(old), std::nullopt);
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(first.value().revision) << c.name;
    const auto changes = changes_for(old, c.steps);
    auto saved = kept.save_changes(file, *first.value().revision, changes.runs, list_of(changes.sent),
                                   changes.records.size(), std::nullopt);
    ASSERT_TRUE(saved.ok()) << c.name << ": " << saved.error();
    EXPECT_EQ(saved.value().write.outcome, WriteOutcome::Written) << c.name;
    // Read now, because the saves further down write to the same file again.
    const std::string by_changes = read(file);
    // A second object does the whole save, so the copy and the revision held by `kept` are still
    // those of the save by changes.
    KeptDocument whole;
    ASSERT_TRUE(whole.save_whole(path("whole.vel"), list_of(changes.records), std::nullopt).ok());
    EXPECT_EQ(by_changes, read(path("whole.vel"))) << c.name;
    // Comparing the two files alone would miss a mistake that both routes share, so the result is
    // also held against text built here.
    EXPECT_EQ(by_changes, list_of(changes.records)) << c.name;
    // The new revision serves the next save; the old one no longer does.
    ASSERT_TRUE(saved.value().revision && *saved.value().revision != *first.value().revision) << c.name;
    // Keeps every record of the new document, including those just sent. This works only if the
    // copy moved on with the save; a copy still at the old text would have other records at these
    // positions.
    auto again = kept.save_changes(file, *saved.value().revision, changes_for(changes.records, keep(0, changes.records.size())).runs,
                                   "[]", changes.records.size(), std::nullopt);
    ASSERT_TRUE(again.ok()) << c.name << ": " << again.error();
    EXPECT_EQ(read(file), by_changes) << c.name;
    // No runs, no records and a count of 0 is a well-formed request, the same as in "all removed".
    // The outdated revision is thus the only ground for refusal, and accepting it would empty the
    // file.
    EXPECT_FALSE(kept.save_changes(file, *first.value().revision, {}, "[]", 0, std::nullopt).ok()) << c.name;
    EXPECT_EQ(read(file), by_changes) << c.name;
  }
}

// The records a save keeps lie where they came from, and hold on to nothing else.
TEST(DocumentRecords, KeepOnlyTheTextsTheirRecordsLieInAndATextOfTheirOwnWhenMostIsGone) {
  // The pieces carry the brackets and commas as well, so joined in order they are the complete
  // file text.
  auto joined = [](const DocumentRecords& records) {
    std::string text;
    for (const auto piece : records.pieces()) text += piece;
    return text;
  };
  // The local pointer goes away on return, which leaves the records as the sole owner of the text.
  // The check on its lifetime below depends on that.
  auto whole_of = [](const std::vector<std::string>& records) {
    const auto text = std::make_shared<const std::string>(list_of(records));
    return DocumentRecords::of(text, *record_spans(*text));
  };
  // 40 small records, and 40 records of 40 KiB (past the room dead records may take).
  std::vector<std::string> small, large;
  for (int i = 0; i < 40; ++i) {
    small.push_back(record("r" + std::to_string(i)));
    large.push_back(record("r" + std::to_string(i), std::string(40 << 10, 'x')));
  }
  // The two flags tell the outcomes apart: the old text stays in use, it is let go because nothing
  // lies in it, or it is let go after the surviving records were copied out.
  struct Case {
    const char* name;
    const std::vector<std::string>* old;
    std::vector<Step> steps;
    bool old_text_kept;
    bool own_text;  // the records copied into one text
  };
  auto keep = [](std::size_t from, std::size_t to) {
    std::vector<Step> steps;
    for (std::size_t i = from; i < to; ++i) steps.emplace_back(i);
    return steps;
  };
  // Takes the steps by value and swaps one kept index for a new text, so calls can be nested to
  // change several.
  auto with = [](std::vector<Step> steps, std::size_t at, std::string changed) {
    steps[at] = std::move(changed);
    return steps;
  };
  // Keeping 2 of 40 large records leaves about 80 KiB in use out of some 1.6 MB, so they are
  // copied out. The same cut in the small document wastes only about 3 KB, and the old text stays.
  const Case cases[] = {
      {"nothing changed", &large, keep(0, 40), true, false},
      {"one record changed", &large, with(keep(0, 40), 7, record("r7", "new")), true, false},
      {"only records sent, none kept", &small, with(with(keep(0, 2), 0, record("a")), 1, record("b")), false, false},
      {"most of a large text removed", &large, keep(10, 12), false, true},
      {"most of a small text removed", &small, keep(10, 12), true, false},
      {"all removed", &large, {}, false, false},
  };
  for (const auto& c : cases) {
    auto kept = whole_of(*c.old);
    // A weak pointer watches the old text without keeping it alive.
    const std::weak_ptr<const std::string> old_text = kept.texts.front();
    const auto changes = changes_for(*c.old, c.steps);
    const auto sent = std::make_shared<const std::string>(list_of(changes.sent));
    auto applied = apply_record_changes(kept, changes.runs, sent, changes.records.size());
    ASSERT_TRUE(applied.ok()) << c.name << ": " << applied.error();
    // Lets go of the input, so from here on the old text lives only if the result holds it.
    // Without this line it could not expire and the check below would show nothing.
    kept = {};
    const auto& out = applied.value();
    EXPECT_EQ(joined(out), list_of(changes.records)) << c.name;
    EXPECT_EQ(out.length(), list_of(changes.records).size()) << c.name;
    EXPECT_EQ(!old_text.expired(), c.old_text_kept) << c.name;
    if (c.own_text) {
      EXPECT_EQ(out.texts.size(), 1u) << c.name;
      // What is held equals what is written: no removed record is still taking up room.
      EXPECT_EQ(out.held(), out.length()) << c.name;
    } else {
      // A request without new records still brings the text "[]", which must not be held on to,
      // hence the 0 when nothing was sent.
      EXPECT_EQ(out.texts.size(), (c.old_text_kept ? 1u : 0u) + (changes.sent.empty() ? 0u : 1u)) << c.name;
    }
    // Records that follow each other in one text are written as one piece.
    if (std::string(c.name) == "nothing changed") {
      // Two brackets and one stretch with all 40 records; the commas between them come along from
      // the old text.
      EXPECT_EQ(out.pieces().size(), 3u);
    }
    if (std::string(c.name) == "one record changed") {
      // The changed record splits the stretch: bracket, records 0 to 6, comma, new record, comma,
      // records 8 to 39, bracket, which makes seven.
      EXPECT_EQ(out.pieces().size(), 3u + 2 * 2);
    }
  }
}

// Each request has one fault. In the cases about runs the count still equals the sum of the run
// lengths, so the refusal cannot come from a wrong count, except in the case that is about the
// count.
TEST_F(KeptDocumentTest, RefusesChangesThatDoNotFitTheKeptCopyAndWritesNothing) {
  const std::vector<std::string> old = {record("a"), record("b"), record("c")};
  const std::string file = path("list.vel");
  KeptDocument kept;
  auto first = kept.save_whole(file, list_of(old), std::nullopt);
  ASSERT_TRUE(first.ok() && first.value().revision);
  const std::string base = *first.value().revision;
  const std::string on_disk = read(file);
  struct Case {
    const char* name;
    std::string file, base;
    std::vector<std::uint64_t> runs;
    std::string sent;
    std::uint64_t count;
  };
  // The start of uint64(-1) is there for wraparound: adding the length 2 gives 1, which would pass
  // a plain comparison with the end. The last case relies on the space before the bracket, which
  // record_spans does not accept.
  const Case cases[] = {
      {"another revision", file, base + "x", {1, 3}, "[]", 3},
      {"another file", path("other.vel"), base, {1, 3}, "[]", 3},
      {"a kept record past the end", file, base, {1, 4}, "[]", 4},
      {"a kept record far past the end", file, base, {std::uint64_t(-1), 2}, "[]", 2},
      {"kept records out of order", file, base, {2, 2, 1, 1}, "[]", 3},
      {"a kept record twice", file, base, {1, 2, 2, 1}, "[]", 3},
      {"more records taken than sent", file, base, {1, 3, 0, 2}, "[" + record("d") + "]", 5},
      {"a record sent but not placed", file, base, {1, 3}, "[" + record("d") + "]", 3},
      {"a count that does not match", file, base, {1, 3}, "[]", 2},
      {"an empty run", file, base, {1, 0, 1, 3}, "[]", 3},
      {"a run without its length", file, base, {1}, "[]", 1},
      {"records sent that are not a list", file, base, {1, 3, 0, 1}, "[" + record("d") + " ]", 4},
  };
  for (const auto& c : cases) {
    auto saved = kept.save_changes(c.file, c.base, c.runs, c.sent, c.count, std::nullopt);
    EXPECT_FALSE(saved.ok()) << c.name;
    EXPECT_EQ(read(file), on_disk) << c.name;
    // The request for the other file must not create it either.
    EXPECT_FALSE(fs::exists(path("other.vel"))) << c.name;
  }
  // None of them spoiled the copy.
  auto fine = kept.save_changes(file, base, {1, 3, 0, 1}, "[" + record("d") + "]", 4, std::nullopt);
  ASSERT_TRUE(fine.ok()) << fine.error();
  EXPECT_EQ(read(file), list_of({record("a"), record("b"), record("c"), record("d")}));
  // A host started again keeps nothing.
  KeptDocument restarted;
  // File, revision and runs are all right here; what the new object lacks is the copy they refer
  // to.
  EXPECT_FALSE(restarted.save_changes(file, *fine.value().revision, {1, 4}, "[]", 4, std::nullopt).ok());
}

// Follows the life of the copy through three events: a text that cannot be split into records, a
// conflict on disk, and a failed write. Only the conflict leaves it in place.
TEST_F(KeptDocumentTest, KeepsNoCopyOfAnotherTextOrAfterAFailedWriteAndKeepsItOverAConflict) {
  const std::string file = path("list.vel");
  KeptDocument kept;
  // A text of another form is written as it is, and nothing is kept.
  auto spaced = kept.save_whole(file, "[ " + record("a") + " ]", std::nullopt);
  ASSERT_TRUE(spaced.ok());
  // Without a revision there is nothing to base changes on, so the next save has to be a whole
  // one.
  EXPECT_FALSE(spaced.value().revision);
  EXPECT_EQ(read(file), "[ " + record("a") + " ]");

  auto first = kept.save_whole(file, list_of({record("a")}), std::string());
  ASSERT_TRUE(first.ok() && first.value().revision && first.value().write.version);
  // Another program's change: refused, and the copy still serves once the user chose to overwrite.
  std::ofstream(file, std::ios::binary | std::ios::app) << " ";
  // The version is the one from before the extra space was appended, so it no longer matches the
  // file.
  auto conflict = kept.save_changes(file, *first.value().revision, {1, 1, 0, 1}, "[" + record("b") + "]", 2,
                                    *first.value().write.version);
  ASSERT_TRUE(conflict.ok()) << conflict.error();
  // A conflict is a successful call with its own outcome, not an error; a caller that looks only
  // at ok() would take it for a finished save.
  EXPECT_EQ(conflict.value().write.outcome, WriteOutcome::Changed);
  EXPECT_EQ(read(file), list_of({record("a")}) + " ");
  // Same revision and same runs as the refused call: the conflict neither moved the copy on nor
  // dropped it.
  auto overwrite = kept.save_changes(file, *first.value().revision, {1, 1, 0, 1}, "[" + record("b") + "]", 2, std::string());
  ASSERT_TRUE(overwrite.ok()) << overwrite.error();
  // The appended space is gone, as the new text is put together from the copy and not from what is
  // on disk.
  EXPECT_EQ(read(file), list_of({record("a"), record("b")}));

  // A write that fails leaves the next save to send everything.
  const std::string gone = path("missing/list.vel");
  auto other = kept.save_whole(path("b.vel"), list_of({record("a")}), std::nullopt);
  ASSERT_TRUE(other.ok() && other.value().revision);
  EXPECT_FALSE(kept.save_whole(gone, list_of({record("a")}), std::nullopt).ok());
  // b.vel was not touched and its revision was the latest, so the refusal shows that the failed
  // write to another path dropped the copy.
  EXPECT_FALSE(kept.save_changes(path("b.vel"), *other.value().revision, {1, 1}, "[]", 1, std::nullopt).ok());
}

}  // namespace
}  // namespace vellanes::commands::file_operations
