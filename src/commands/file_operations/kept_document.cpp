/*
 * Turns a save into a list of views into shared texts, hands those views to the atomic write, and
 * keeps them for the next save if the write succeeded. A whole save splits its text into records,
 * while a save of changes picks records from the kept copy and from the text sent. Each copy has a
 * revision, which the next save of changes must name as its base. One mutex covers a save from the
 * check of the base to the replacement of the copy, so saves through one object run one after the
 * other.
 */
#include "commands/file_operations/kept_document.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <random>

namespace vellanes::commands::file_operations {

// Scans once, without parsing values: only strings and the nesting of brackets are followed. For
// [{},{"a":1}] the spans are (1, 2) and (4, 7). An empty list gives an empty vector, which differs
// from none, the answer for a text of another form.
std::optional<std::vector<RecordSpan>> record_spans(std::string_view text) {
  const std::size_t n = text.size();
  if (n < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
  std::vector<RecordSpan> spans;
  if (n == 2) return spans;
  // The closing brackets still awaited, innermost last. A record ends when this is empty, so
  // brackets of the wrong kind, as in {[}], are noticed at once.
  std::vector<char> closers;
  std::size_t i = 1;
  for (;;) {
    if (text[i] != '{') return std::nullopt;
    const std::size_t start = i;
    closers.assign(1, '}');
    ++i;
    while (!closers.empty()) {
      if (i >= n) return std::nullopt;
      const char c = text[i++];
      if (c == '"') {
        // To the string's end, past escaped characters.
        for (;;) {
          if (i >= n) return std::nullopt;
          const char s = text[i++];
          if (s == '"') break;
          // Skips the character after a backslash, so that \" does not end the string. This may
          // step past the end of the text, which the check at the top of the loop catches.
          if (s == '\\') ++i;
        }
      } else if (c == '{') {
        closers.push_back('}');
      } else if (c == '[') {
        closers.push_back(']');
      } else if (c == '}' || c == ']') {
        if (c != closers.back()) return std::nullopt;
        closers.pop_back();
      }
    }
    spans.emplace_back(start, i - start);
    if (i == n - 1) return spans;  // the list's own `]`
    // After the comma the loop expects another record, so a trailing comma, as in [{},], is
    // refused at the check for an opening brace.
    if (i >= n || text[i] != ',') return std::nullopt;
    ++i;
  }
}

// The views point into the string that the shared pointer owns. Moving the pointer into texts
// leaves the string where it is, so they stay valid as long as texts holds it.
DocumentRecords DocumentRecords::of(std::shared_ptr<const std::string> text, const std::vector<RecordSpan>& spans) {
  DocumentRecords out;
  out.records.reserve(spans.size());
  for (const auto& [at, length] : spans) out.records.emplace_back(text->data() + at, length);
  out.texts.push_back(std::move(text));
  return out;
}

std::size_t DocumentRecords::held() const {
  std::size_t bytes = 0;
  for (const auto& text : texts) bytes += text->size();
  return bytes;
}

std::size_t DocumentRecords::length() const {
  // With n records there are n - 1 commas and two brackets, so three records add 4 bytes. An empty
  // list is just the two brackets.
  std::size_t bytes = records.empty() ? 2 : records.size() + 1;  // the brackets and commas
  for (const auto record : records) bytes += record.size();
  return bytes;
}

std::vector<std::string_view> DocumentRecords::pieces() const {
  std::vector<std::string_view> out;
  out.emplace_back("[");
  for (std::size_t i = 0; i < records.size();) {
    // The records that follow this one in its text, each after one comma.
    // A record is always followed by a comma or the `]` of its own text, so
    // a record starting one byte after that is in the same text.
    std::size_t last = i;
    // Compares addresses to join neighbours: in [{},{}] the first record ends where the comma lies
    // and the second starts one byte later, so both go out as the single piece {},{}. An unchanged
    // document thus needs three pieces, however many records it has.
    while (last + 1 < records.size() && records[last].data() + records[last].size() + 1 == records[last + 1].data() &&
           records[last].data()[records[last].size()] == ',')
      ++last;
    if (i != 0) out.emplace_back(",");
    const char* begin = records[i].data();
    out.emplace_back(begin, static_cast<std::size_t>(records[last].data() + records[last].size() - begin));
    i = last + 1;
  }
  out.emplace_back("]");
  return out;
}

namespace {

// The records copied into one text of their own.
DocumentRecords compacted(const DocumentRecords& records) {
  // Rebuilding the compact form from records that already passed record_spans gives a text that
  // passes it again, which is why the spans are used without a check.
  auto text = std::make_shared<std::string>();
  text->reserve(records.length());
  for (const auto piece : records.pieces()) text->append(piece);
  auto spans = record_spans(*text);
  return DocumentRecords::of(std::move(text), *spans);
}

}  // namespace

// With A, B, C kept and X sent, the runs 1,1, 0,1, 3,1 and a count of 3 give A, X, C; B is dropped
// because no run names it. The kept records are only read, so a refusal leaves them as they were.
Result<DocumentRecords> apply_record_changes(const DocumentRecords& kept, const std::vector<std::uint64_t>& runs,
                                             std::shared_ptr<const std::string> sent, std::uint64_t count) {
  auto refused = [](std::string_view why) { return fail(fmt::format("The changes do not fit the kept document: {}", why)); };
  const auto sent_spans = record_spans(*sent);
  if (!sent_spans) return refused("the records sent are not a list of records");
  if (runs.size() % 2 != 0) return refused("a run without its length");
  // The kept texts by where they lie in memory, to tell which of them still
  // hold a record.
  const auto place = [](const char* at) { return reinterpret_cast<std::uintptr_t>(at); };
  std::vector<std::pair<std::uintptr_t, std::size_t>> by_place;
  for (std::size_t t = 0; t < kept.texts.size(); ++t) by_place.emplace_back(place(kept.texts[t]->data()), t);
  std::sort(by_place.begin(), by_place.end());
  std::vector<bool> used(kept.texts.size(), false);
  const auto lies_in = [&](std::string_view record, std::size_t text) {
    const auto begin = place(kept.texts[text]->data());
    return place(record.data()) >= begin && place(record.data()) < begin + kept.texts[text]->size();
  };
  const auto text_of = [&](std::string_view record) {
    // Finds the last text that starts at or before the record. The index in the search key is
    // larger than that of a real text, so a record at the very start of a text still sorts after
    // that text's entry.
    auto it = std::upper_bound(by_place.begin(), by_place.end(), std::pair{place(record.data()), kept.texts.size()});
    return std::prev(it)->second;
  };
  DocumentRecords out;
  // The count comes from the caller, so the reservation is capped by the number of records that
  // exist.
  out.records.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, kept.records.size() + sent_spans->size())));
  std::size_t next_sent = 0;
  std::size_t next_kept = 0;
  for (std::size_t r = 0; r < runs.size(); r += 2) {
    const std::uint64_t from = runs[r];
    const std::uint64_t number = runs[r + 1];
    if (number == 0) return refused("an empty run");
    if (from == 0) {
      if (number > sent_spans->size() - next_sent) return refused("more records taken than sent");
      for (std::size_t k = next_sent; k < next_sent + number; ++k)
        out.records.emplace_back(sent->data() + (*sent_spans)[k].first, (*sent_spans)[k].second);
      next_sent += number;
    } else {
      const std::uint64_t first = from - 1;
      if (first < next_kept) return refused("a kept record taken out of order or twice");
      // The start is compared before it is subtracted, as the unsigned difference would wrap
      // round. Comparing the number with what remains also avoids a sum that could overflow.
      if (first > kept.records.size() || number > kept.records.size() - first) return refused("a kept record that is not there");
      std::size_t text = kept.texts.size();
      for (std::size_t k = first; k < first + number; ++k) {
        const auto record = kept.records[k];
        // Neighbouring records mostly share a text, so the search is done only when a record lies
        // outside the text found last.
        if (text == kept.texts.size() || !lies_in(record, text)) {
          text = text_of(record);
          used[text] = true;
        }
        out.records.push_back(record);
      }
      next_kept = first + number;
    }
  }
  if (next_sent != sent_spans->size()) return refused("records sent but not placed");
  if (out.records.size() != count) return refused(fmt::format("{} records where {} were expected", out.records.size(), count));
  for (std::size_t t = 0; t < kept.texts.size(); ++t)
    if (used[t]) out.texts.push_back(kept.texts[t]);
  if (!sent_spans->empty()) out.texts.push_back(std::move(sent));
  // Records removed or replaced still take room in the texts they lay in:
  // past the document's own size again, the document gets a text of its own.
  constexpr std::size_t kSlack = std::size_t{1} << 20;
  // The fixed 1 MiB spares small documents a copy after a few edits. A document of 3 MiB is copied
  // once its texts hold more than 7 MiB.
  if (out.held() > 2 * out.length() + kSlack) return compacted(out);
  return out;
}

ordered_json to_ordered_json(const KeptSave& save) {
  ordered_json out = to_ordered_json(save.write);
  out["revision"] = save.revision ? ordered_json(*save.revision) : ordered_json(nullptr);
  return out;
}

Result<KeptSave> KeptDocument::save_whole(const std::string& file_path, std::string_view content,
                                          const std::optional<std::string>& expected) {
  std::lock_guard lock(mutex_);
  auto spans = record_spans(content);
  const std::string_view whole = content;
  if (!spans) return write(file_path, TextPieces(&whole, 1), std::nullopt, expected);
  // The content belongs to the caller, so the records must point into a copy that can outlive this
  // call.
  auto records = DocumentRecords::of(std::make_shared<const std::string>(content), *spans);
  return write(file_path, TextPieces(&whole, 1), std::move(records), expected);
}

Result<KeptSave> KeptDocument::save_changes(const std::string& file_path, std::string_view base,
                                            const std::vector<std::uint64_t>& runs, std::string_view sent,
                                            std::uint64_t count, const std::optional<std::string>& expected) {
  std::lock_guard lock(mutex_);
  // The base must be the revision of the present copy, since the runs count records by their
  // position in it.
  if (!copy_ || copy_->path != file_path || copy_->revision != base)
    return fail(std::string("The host keeps no copy of this document as it was last saved"));
  auto records = apply_record_changes(copy_->records, runs, std::make_shared<const std::string>(sent), count);
  if (!records) return fail(records.error());
  // The pieces view the shared texts and not the records object, so they stay valid when that
  // object is moved into the call below.
  const auto pieces = records.value().pieces();
  return write(file_path, pieces, std::move(records).value(), expected);
}

Result<KeptSave> KeptDocument::write(const std::string& file_path, TextPieces content,
                                     std::optional<DocumentRecords> records, const std::optional<std::string>& expected) {
  Result<GuardedWrite> written = GuardedWrite{WriteOutcome::Written, std::nullopt};
  if (expected) {
    written = atomic_write_unchanged(file_path, content, *expected);
  } else if (auto status = atomic_write(file_path, content); !status.ok()) {
    written = fail(status.error());
  }
  if (!written) {
    // What is on disk is not known for sure: the next save sends everything.
    copy_.reset();
    return fail(written.error());
  }
  KeptSave save{std::move(written).value(), std::nullopt};
  // A refused write changes nothing: the copy is still what was last written.
  if (save.write.outcome != WriteOutcome::Written) {
    // The revision is answered only for the same path, so that the caller can still send changes
    // against it after a conflict.
    if (copy_ && copy_->path == file_path) save.revision = copy_->revision;
    return save;
  }
  if (!records) {
    copy_.reset();
    return save;
  }
  // Drawn once per process, so that a revision handed out before a restart does not match a copy
  // made after it, although the counter starts again at 1.
  static const std::uint64_t run = std::random_device{}() * 0x100000000ull + std::random_device{}();
  copy_ = Copy{file_path, fmt::format("{:016x}-{}", run, ++saves_), std::move(*records)};
  save.revision = copy_->revision;
  return save;
}

KeptDocument& kept_document() {
  // Created on first use, which C++ makes safe between threads. Callers share this one copy and
  // its mutex.
  static KeptDocument document;
  return document;
}

}  // namespace vellanes::commands::file_operations
