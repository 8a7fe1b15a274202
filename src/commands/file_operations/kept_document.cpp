#include "commands/file_operations/kept_document.hpp"

#include <fmt/format.h>

#include <random>

namespace vellanes::commands::file_operations {

std::optional<std::vector<RecordSpan>> record_spans(std::string_view text) {
  const std::size_t n = text.size();
  if (n < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
  std::vector<RecordSpan> spans;
  if (n == 2) return spans;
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
    if (i >= n || text[i] != ',') return std::nullopt;
    ++i;
  }
}

Result<DocumentRecords> apply_record_changes(const DocumentRecords& kept, const std::vector<std::uint64_t>& runs,
                                             std::string_view sent, std::uint64_t count) {
  auto refused = [](std::string_view why) { return fail(fmt::format("The changes do not fit the kept document: {}", why)); };
  const auto sent_spans = record_spans(sent);
  if (!sent_spans) return refused("the records sent are not a list of records");
  if (runs.size() % 2 != 0) return refused("a run without its length");
  DocumentRecords out;
  out.text.reserve(kept.text.size() + sent.size());
  out.spans.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, kept.spans.size() + sent_spans->size())));
  out.text += '[';
  // Appends `number` records lying one after the other in `from`, starting at `first`.
  auto append = [&out](std::string_view from, const std::vector<RecordSpan>& spans, std::size_t first, std::size_t number) {
    if (!out.spans.empty()) out.text += ',';
    const std::size_t begin = spans[first].first;
    const std::size_t end = spans[first + number - 1].first + spans[first + number - 1].second;
    const std::size_t shift = out.text.size();
    out.text.append(from.substr(begin, end - begin));
    for (std::size_t k = first; k < first + number; ++k)
      out.spans.emplace_back(spans[k].first - begin + shift, spans[k].second);
  };
  std::size_t next_sent = 0;
  std::size_t next_kept = 0;
  for (std::size_t r = 0; r < runs.size(); r += 2) {
    const std::uint64_t from = runs[r];
    const std::uint64_t number = runs[r + 1];
    if (number == 0) return refused("an empty run");
    if (from == 0) {
      if (number > sent_spans->size() - next_sent) return refused("more records taken than sent");
      append(sent, *sent_spans, next_sent, number);
      next_sent += number;
    } else {
      const std::uint64_t first = from - 1;
      if (first < next_kept) return refused("a kept record taken out of order or twice");
      if (first > kept.spans.size() || number > kept.spans.size() - first) return refused("a kept record that is not there");
      append(kept.text, kept.spans, first, number);
      next_kept = first + number;
    }
  }
  if (next_sent != sent_spans->size()) return refused("records sent but not placed");
  if (out.spans.size() != count) return refused(fmt::format("{} records where {} were expected", out.spans.size(), count));
  out.text += ']';
  return out;
}

ordered_json to_ordered_json(const KeptSave& save) {
  ordered_json out = to_ordered_json(save.write);
  out["revision"] = save.revision ? ordered_json(*save.revision) : ordered_json(nullptr);
  return out;
}

Result<KeptSave> KeptDocument::save_whole(const std::string& file_path, const std::string& content,
                                          const std::optional<std::string>& expected) {
  std::lock_guard lock(mutex_);
  DocumentRecords records;
  auto spans = record_spans(content);
  const bool keep = spans.has_value();
  if (spans) records.spans = std::move(*spans);
  records.text = content;
  return write(file_path, std::move(records), keep, expected);
}

Result<KeptSave> KeptDocument::save_changes(const std::string& file_path, std::string_view base,
                                            const std::vector<std::uint64_t>& runs, std::string_view sent,
                                            std::uint64_t count, const std::optional<std::string>& expected) {
  std::lock_guard lock(mutex_);
  if (!copy_ || copy_->path != file_path || copy_->revision != base)
    return fail(std::string("The host keeps no copy of this document as it was last saved"));
  auto records = apply_record_changes(copy_->records, runs, sent, count);
  if (!records) return fail(records.error());
  return write(file_path, std::move(records).value(), true, expected);
}

Result<KeptSave> KeptDocument::write(const std::string& file_path, DocumentRecords records, bool keep,
                                     const std::optional<std::string>& expected) {
  Result<GuardedWrite> written = GuardedWrite{WriteOutcome::Written, std::nullopt};
  if (expected) {
    written = atomic_write_unchanged(file_path, records.text, *expected);
  } else if (auto status = atomic_write(file_path, records.text); !status.ok()) {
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
    if (copy_ && copy_->path == file_path) save.revision = copy_->revision;
    return save;
  }
  if (!keep) {
    copy_.reset();
    return save;
  }
  static const std::uint64_t run = std::random_device{}() * 0x100000000ull + std::random_device{}();
  copy_ = Copy{file_path, fmt::format("{:016x}-{}", run, ++saves_), std::move(records)};
  save.revision = copy_->revision;
  return save;
}

KeptDocument& kept_document() {
  static KeptDocument document;
  return document;
}

}  // namespace vellanes::commands::file_operations
