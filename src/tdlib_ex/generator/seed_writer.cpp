/*
 * Builds one sample JSON object for every object class of a schema. The builder first indexes the
 * definitions by class name and by base, then works out the fewest object levels each class needs.
 * Those numbers must exist before any value is chosen, since they keep classes that refer to
 * themselves from nesting without end. Each object is then filled within a budget that shrinks by
 * one with every object level below it.
 */
#include "tdlib_ex/generator/seed_writer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>

namespace norvel::tdgen {

namespace {

using Json = nlohmann::ordered_json;

// How deep optional objects are filled in below a seed's own class.
constexpr int kOptionalLevels = 3;
// Marks a class that no finite object can fill. Half of the maximum leaves room to add a level
// without overflow.
constexpr int kNever = std::numeric_limits<int>::max() / 2;

class SeedBuilder {
 public:
  // Keeps pointers into `schema`, which therefore has to outlive the builder.
  explicit SeedBuilder(const Schema& schema) {
    for (const Definition& d : schema.definitions) {
      if (d.kind == DefKind::Object) {
        objects_[d.className] = &d;
        if (!d.base.empty()) kinds_[d.base].push_back(&d);
      } else if (d.kind == DefKind::Abstract) {
        kinds_[d.className];
      }
    }
    measureLevels();
  }

  Json object(const Definition& d, int budget) const {
    Json out = Json::object();
    out["@type"] = d.typeName;
    for (const Field& f : d.fields) {
      if (!f.isMember()) continue;
      if (std::optional<Json> v = value(f, budget - 1)) out[f.key] = std::move(*v);
    }
    return out;
  }

 private:
  // The fewest levels a class needs when only its required objects are filled in.
  void measureLevels() {
    // Levels start at kNever and only fall, so the loop ends. A class without required objects
    // gets 1 and a class requiring that one gets 2; classes that require each other in a ring stay
    // at kNever.
    bool changed = true;
    while (changed) {
      changed = false;
      // lower() stands left of the || so that it still runs once `changed` is true.
      for (const auto& [name, d] : objects_) changed = lower(name, objectLevels(*d)) || changed;
      for (const auto& [name, kinds] : kinds_) {
        int best = kNever;
        for (const Definition* k : kinds) best = std::min(best, levelsOf(k->className));
        changed = lower(name, best) || changed;
      }
    }
  }

  bool lower(const std::string& name, int levels) {
    auto [it, added] = levels_.try_emplace(name, kNever);
    if (levels >= it->second) return added;
    it->second = levels;
    return true;
  }

  int levelsOf(const std::string& name) const {
    const auto it = levels_.find(name);
    return it == levels_.end() ? kNever : it->second;
  }

  int objectLevels(const Definition& d) const {
    int deepest = 0;
    for (const Field& f : d.fields) {
      // A list adds no level, because an empty one is already a valid value.
      if (!f.isMember() || f.optional || f.type.scalar != Scalar::Class || f.type.listDepth > 0) continue;
      deepest = std::max(deepest, levelsOf(f.type.className));
    }
    return deepest >= kNever ? kNever : deepest + 1;
  }

  // The concrete class a field of class `name` is filled with: itself, or the kind of an
  // abstract one that needs the fewest levels (the first such in the schema's order).
  const Definition* concrete(const std::string& name) const {
    if (const auto it = objects_.find(name); it != objects_.end()) return it->second;
    const auto kinds = kinds_.find(name);
    if (kinds == kinds_.end()) return nullptr;
    const Definition* best = nullptr;
    for (const Definition* k : kinds->second) {
      if (!best || levelsOf(k->className) < levelsOf(best->className)) best = k;
    }
    return best;
  }

  Json scalar(Scalar kind) const {
    switch (kind) {
      case Scalar::Int32: return 1;
      case Scalar::Int53: return 2;
      // An int64 travels as text, unlike the smaller integers.
      case Scalar::Int64: return "3";
      case Scalar::Double: return 1.5;
      case Scalar::Bool: return true;
      case Scalar::String: return "a";
      case Scalar::Bytes: return "AA==";
      case Scalar::Class: break;
    }
    return nullptr;
  }

  // An element of the kind (`depth` levels of lists still around it), or nothing when an
  // object of it cannot be filled in.
  std::optional<Json> element(const TypeRef& type, int depth, int budget, bool required) const {
    if (depth > 0) {
      Json list = Json::array();
      if (budget >= 0) {
        if (std::optional<Json> inner = element(type, depth - 1, budget, false)) list.push_back(std::move(*inner));
      }
      return list;
    }
    if (type.scalar != Scalar::Class) return scalar(type.scalar);
    const Definition* d = concrete(type.className);
    if (!d || levelsOf(d->className) >= kNever) return std::nullopt;
    // With a budget of 2, an optional object or list element that needs 3 levels is left out. A
    // required one is filled anyway, its budget raised to exactly what it needs, which still falls
    // with each level.
    if (!required && budget < levelsOf(d->className)) return std::nullopt;
    return object(*d, std::max(budget, levelsOf(d->className)));
  }

  std::optional<Json> value(const Field& f, int budget) const {
    const bool required = !f.optional && f.type.listDepth == 0;
    return element(f.type, f.type.listDepth, budget, required);
  }

  std::unordered_map<std::string, const Definition*> objects_;
  std::unordered_map<std::string, std::vector<const Definition*>> kinds_;
  std::unordered_map<std::string, int> levels_;
};

}  // namespace

std::map<std::string, std::string> writeSeeds(const Schema& schema) {
  const SeedBuilder builder(schema);
  std::map<std::string, std::string> out;
  for (const Definition& d : schema.definitions) {
    if (d.kind != DefKind::Object) continue;
    // The seed's own class uses up one level, so its fields start with kOptionalLevels.
    out[d.typeName + ".json"] = builder.object(d, kOptionalLevels + 1).dump() + "\n";
  }
  return out;
}

}  // namespace norvel::tdgen
