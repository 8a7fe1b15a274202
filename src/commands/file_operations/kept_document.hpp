#pragma once
// The open document as the host last wrote it, kept record by record, so that
// a save can send only what changed since: the records kept, the records sent
// again, and their order. The file written is the whole text, byte for byte
// what a save of the whole text would write.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/file_operations/atomic_write.hpp"
#include "types/json.hpp"
#include "types/result.hpp"

namespace vellanes::commands::file_operations {

// Where one record lies in a document's text: offset and length.
using RecordSpan = std::pair<std::size_t, std::size_t>;

// A document's records as the host keeps them. Each record's bytes lie in one
// of the texts held: the whole text of a save, or the records a later save
// sent. A save writes the records from where they lie, without joining them;
// a text is let go once no record lies in it.
struct DocumentRecords {
  std::vector<std::shared_ptr<const std::string>> texts;
  std::vector<std::string_view> records;

  // The records of `text` (of the compact form) at `spans`.
  static DocumentRecords of(std::shared_ptr<const std::string> text, const std::vector<RecordSpan>& spans);
  // The bytes of the texts held.
  std::size_t held() const;
  // The document's length: `[`, the records separated by single commas, `]`.
  std::size_t length() const;
  // The document as pieces to write one after the other. Records that follow
  // each other in one text go as one piece, with their commas.
  std::vector<std::string_view> pieces() const;
};

// The records of a text of the compact form a save writes: `[`, JSON objects
// separated by single commas, `]`, nothing around them. None for any other
// text (spaces, a value that is not an object, a broken string or nesting).
std::optional<std::vector<RecordSpan>> record_spans(std::string_view text);

// The text made of kept records and sent ones. `runs` holds pairs (from,
// count): from > 0 takes `count` records of `kept` starting at from - 1,
// from 0 the next `count` records of `sent` (a text of the compact form).
// Kept records are taken in order, each once; every sent record is used, and
// the result holds `count` records. Anything else is refused.
// The result holds only the texts its records lie in. When those hold far
// more than the document (most of it removed or sent again), the records are
// copied into one text of their own.
Result<DocumentRecords> apply_record_changes(const DocumentRecords& kept, const std::vector<std::uint64_t>& runs,
                                             std::shared_ptr<const std::string> sent, std::uint64_t count);

// What a save did: the write's outcome, and the revision under which the host
// now keeps the document's records (none when it keeps none).
struct KeptSave {
  GuardedWrite write;
  std::optional<std::string> revision;
};
// {"written", "conflict" (refused only), "version", "revision"}
ordered_json to_ordered_json(const KeptSave& save);

class KeptDocument {
 public:
  // Writes `content` whole over `expected` (any version when none), and keeps
  // its records when it has the compact form.
  Result<KeptSave> save_whole(const std::string& file_path, std::string_view content,
                              const std::optional<std::string>& expected);
  // Writes the records kept under `base` with the changes applied (see
  // apply_record_changes). Refused, nothing written, when the host keeps no
  // records of `file_path` under `base`, or the changes do not fit them.
  Result<KeptSave> save_changes(const std::string& file_path, std::string_view base,
                                const std::vector<std::uint64_t>& runs, std::string_view sent, std::uint64_t count,
                                const std::optional<std::string>& expected);

 private:
  // Writes `content`; keeps `records` (its records) when written, or nothing.
  Result<KeptSave> write(const std::string& file_path, TextPieces content, std::optional<DocumentRecords> records,
                         const std::optional<std::string>& expected);

  struct Copy {
    std::string path;
    std::string revision;
    DocumentRecords records;
  };
  std::mutex mutex_;
  std::optional<Copy> copy_;
  std::uint64_t saves_ = 0;
};

// The one the commands use.
KeptDocument& kept_document();

}  // namespace vellanes::commands::file_operations
