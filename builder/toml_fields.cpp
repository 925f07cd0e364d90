#include "builder/toml_fields.h"

#include "builder/project.h"

namespace kiln::builder {

std::string Located(const std::string& file, const toml::node* at, const std::string& field,
                    const std::string& problem) {
  std::string where = file;
  if (at && at->source().begin.line > 0) where += ":" + std::to_string(at->source().begin.line);
  return where + ": " + field + ": " + problem;
}

Fields::Fields(const std::string& file, const toml::table& table, std::string name)
    : file_(file), table_(table), name_(std::move(name)) {}

void Fields::Fail(const toml::node* at, const std::string& field,
                  const std::string& problem) const {
  throw InputError(Located(file_, at ? at : &table_, field, problem));
}

void Fields::FailTable(const std::string& problem) const {
  throw InputError(Located(file_, &table_, name_, problem));
}

const toml::node* Fields::Get(const char* key) {
  asked_.insert(key);
  return table_.get(key);
}

bool Fields::Bool(const char* key, bool fallback) {
  const toml::node* node = Get(key);
  if (!node) return fallback;
  if (!node->is_boolean()) Fail(node, Field(key), "expected true or false");
  return node->as_boolean()->get();
}

int64_t Fields::Integer(const char* key, int64_t fallback, int64_t min, int64_t max) {
  const toml::node* node = Get(key);
  if (!node) return fallback;
  if (!node->is_integer()) Fail(node, Field(key), "expected an integer");
  int64_t value = node->as_integer()->get();
  if (value < min || value > max) {
    Fail(node, Field(key),
         "value " + std::to_string(value) + " is outside " + std::to_string(min) + ".." +
             std::to_string(max));
  }
  return value;
}

std::string Fields::String(const char* key, const std::string& fallback) {
  const toml::node* node = Get(key);
  if (!node) return fallback;
  if (!node->is_string()) Fail(node, Field(key), "expected a string");
  return node->as_string()->get();
}

const toml::array* Fields::Array(const char* key) {
  const toml::node* node = Get(key);
  if (!node) return nullptr;
  if (!node->is_array()) Fail(node, Field(key), "expected an array");
  return node->as_array();
}

const toml::table* Fields::Table(const char* key) {
  const toml::node* node = Get(key);
  if (!node) return nullptr;
  if (!node->is_table()) Fail(node, Field(key), "expected a table");
  return node->as_table();
}

void Fields::RejectUnknown() const {
  for (const auto& [key, node] : table_) {
    if (asked_.count(std::string(key.str())) == 0) {
      Fail(&node, name_ + "." + std::string(key.str()), "unknown field");
    }
  }
}

}  // namespace kiln::builder
