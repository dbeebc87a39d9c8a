// Checks a JSON value against a JSON Schema (draft 2020-12), for the part of
// the vocabulary the program's schemas use: type, enum, minimum, maximum,
// properties, required, additionalProperties (true or false) and items, with
// the annotations $schema, $id, title and description.  Any other keyword is
// reported as an error, so that a schema never relies on a rule that is not
// checked here.
#ifndef TESTS_TOOLS_JSON_SCHEMA_CHECK_H
#define TESTS_TOOLS_JSON_SCHEMA_CHECK_H

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/mini_json.h"

namespace jsonschema {

using minijson::Value;

// Every way value breaks schema, as "path: what", empty when it conforms.
class Checker {
public:
    std::vector<std::string> Check(const Value& schema, const Value& value) {
        // The list is a member that the whole recursion appends to, so it is emptied here; without
        // this a second Check on the same Checker would also return the first one's errors.
        errors_.clear();
        At(schema, value, "$");
        return errors_;
    }

private:
    // A type name outside these seven matches nothing, so a misspelt type in a schema shows up as
    // a failure of the value, not as a silent pass.
    static bool HasType(const Value& v, const std::string& type) {
        using K = Value::Kind;
        if (type == "null") return v.kind == K::Null;
        if (type == "boolean") return v.kind == K::Bool;
        if (type == "string") return v.kind == K::String;
        if (type == "array") return v.kind == K::Array;
        if (type == "object") return v.kind == K::Object;
        if (type == "number") return v.kind == K::Number;
        // JSON has one number kind, so an integer is a number without a fraction: 3.0 passes, 3.5
        // does not.
        if (type == "integer") return v.kind == K::Number && std::floor(v.number) == v.number;
        return false;
    }

    // Kinds are compared first, so the string "1" never equals the number 1. An array or object
    // equals nothing, not even an identical one, so an enum option of that kind can never match.
    static bool Equal(const Value& a, const Value& b) {
        if (a.kind != b.kind) return false;
        switch (a.kind) {
        case Value::Kind::Null: return true;
        case Value::Kind::Bool: return a.boolean == b.boolean;
        case Value::Kind::Number: return a.number == b.number;
        case Value::Kind::String: return a.text == b.text;
        default: return false;  // the schemas list scalars only
        }
    }

    void Fail(const std::string& path, const std::string& what) { errors_.push_back(path + ": " + what); }

    // The schema gives either one type name or a list of them, and one match is enough. With
    // string and null listed, a number fails as "is not string or null".
    void CheckType(const Value& type, const Value& v, const std::string& path) {
        std::vector<std::string> types;
        if (type.kind == Value::Kind::String) types.push_back(type.text);
        for (const Value& t : type.items) types.push_back(t.text);
        for (const std::string& t : types)
            if (HasType(v, t)) return;
        std::string wanted;
        for (const std::string& t : types) wanted += (wanted.empty() ? "" : " or ") + t;
        Fail(path, "is not " + wanted);
    }

    // Missing members are reported first, then the members present are checked; each of those
    // errors is recorded and the walk goes on.
    void CheckObject(const Value& schema, const Value& v, const std::string& path) {
        const auto properties = schema.members.find("properties");
        if (auto required = schema.members.find("required"); required != schema.members.end())
            for (const Value& name : required->second.items)
                if (!v.members.count(name.text)) Fail(path, "lacks required member \"" + name.text + "\"");
        const auto additional = schema.members.find("additionalProperties");
        // Only a literal false closes the object; when the keyword is absent or true, unlisted
        // members are accepted.
        const bool closed = additional != schema.members.end() && additional->second.kind == Value::Kind::Bool &&
                            !additional->second.boolean;
        for (const auto& [name, member] : v.members) {
            // Stays null for a member that properties does not list. Such a member is either
            // refused or passed over, and its own content is not checked.
            const Value* sub = nullptr;
            if (properties != schema.members.end()) {
                auto it = properties->second.members.find(name);
                if (it != properties->second.members.end()) sub = &it->second;
            }
            if (sub != nullptr)
                At(*sub, member, path + "." + name);
            else if (closed)
                Fail(path, "has a member the schema does not allow: \"" + name + "\"");
        }
    }

    // Applies one schema to one value and recurses through CheckObject and items, extending the
    // path on the way down, as in $.images[2].width. A failed rule does not end the checks, so a
    // value of the wrong type can also fail its enum.
    void At(const Value& schema, const Value& v, const std::string& path) {
        static const std::set<std::string> Known = {
            "$schema", "$id",        "title",    "description",          "type", "enum", "minimum",
            "maximum", "properties", "required", "additionalProperties", "items"};
        for (const auto& [keyword, _] : schema.members)
            if (!Known.count(keyword))
                Fail(path, "the schema uses \"" + keyword + "\", which this check does not know");
        const auto& m = schema.members;
        if (auto t = m.find("type"); t != m.end()) CheckType(t->second, v, path);
        if (auto e = m.find("enum"); e != m.end()) {
            bool any = false;
            for (const Value& option : e->second.items) any = any || Equal(option, v);
            if (!any) Fail(path, "is none of the values the schema lists");
        }
        // Both bounds are inclusive: with a minimum of 5, 5 passes and 4 fails. A value that is
        // not a number skips them and is left to the type rule.
        if (v.kind == Value::Kind::Number) {
            if (auto lo = m.find("minimum"); lo != m.end() && v.number < lo->second.number)
                Fail(path, "is below the minimum");
            if (auto hi = m.find("maximum"); hi != m.end() && v.number > hi->second.number)
                Fail(path, "is above the maximum");
        }
        if (v.kind == Value::Kind::Object) CheckObject(schema, v, path);
        if (v.kind == Value::Kind::Array) {
            // One schema serves all elements, with indexes counted from 0 in the path; an empty
            // array has nothing to fail.
            if (auto items = m.find("items"); items != m.end())
                for (size_t i = 0; i < v.items.size(); ++i)
                    At(items->second, v.items[i], path + "[" + std::to_string(i) + "]");
        }
    }

    std::vector<std::string> errors_;
};

}  // namespace jsonschema

#endif
