// Typed access to the fields of a TOML table that names the file, line and
// field of every problem, and refuses keys it was not asked about.
#ifndef KILN_BUILDER_TOML_FIELDS_H
#define KILN_BUILDER_TOML_FIELDS_H

#include <stdint.h>

#include <set>
#include <string>
#include <toml++/toml.h>

namespace kiln::builder {

class Fields {
 public:
  // `name` is how messages call the table, e.g. "[[section]] 2".
  Fields(const std::string& file, const toml::table& table, std::string name);

  [[noreturn]] void Fail(const toml::node* at, const std::string& field,
                         const std::string& problem) const;
  [[noreturn]] void FailTable(const std::string& problem) const;

  const toml::node* Get(const char* key);  // null when absent
  bool Has(const char* key) const { return table_.contains(key); }

  bool Bool(const char* key, bool fallback);
  int64_t Integer(const char* key, int64_t fallback, int64_t min, int64_t max);
  std::string String(const char* key, const std::string& fallback);
  const toml::array* Array(const char* key);  // null when absent
  const toml::table* Table(const char* key);  // null when absent

  // Fails on the first key never asked for (a typing error, usually).
  void RejectUnknown() const;

  std::string Field(const char* key) const { return name_ + "." + key; }
  const std::string& file() const { return file_; }
  const toml::table& table() const { return table_; }

 private:
  std::string file_;
  const toml::table& table_;
  std::string name_;
  std::set<std::string> asked_;
};

// "FILE:LINE: field: problem", for nodes that are not fields of a table.
std::string Located(const std::string& file, const toml::node* at, const std::string& field,
                    const std::string& problem);

}  // namespace kiln::builder

#endif
