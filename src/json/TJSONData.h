// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "JsonErrors.h"
#include "JsonPool.h"

namespace qn {

/// Kind of a JSON value. The numbers are stored and compared elsewhere: never renumber.
enum class JsonType : std::uint8_t {
    Unknown = 0,
    Number = 1,
    String = 2,
    Boolean = 3,
    Null = 4,
    Array = 5,
    Object = 6,
};

/// Tells the number classes apart.
enum class JsonNumberKind : int { Float = 0, Integer = 1, Int64 = 2, QWord = 3 };

class TJSONData;
class TJSONArray;
class TJSONObject;
class IJsonTreeConsumer;
class ValueTreeFreer;

/// A value class as a value: its name, its base class, and the constructor the value
/// factory calls when the class sits in a registry slot. Only the constructor that fits
/// the class's kind is set; abstract classes have none.
struct TJSONClass {
    std::string_view name;
    const TJSONClass* base = nullptr;
    std::unique_ptr<TJSONData> (*fromBoolean)(bool) = nullptr;
    std::unique_ptr<TJSONData> (*fromInteger)(std::int32_t) = nullptr;
    std::unique_ptr<TJSONData> (*fromInt64)(std::int64_t) = nullptr;
    std::unique_ptr<TJSONData> (*fromQWord)(std::uint64_t) = nullptr;
    std::unique_ptr<TJSONData> (*fromFloat)(double) = nullptr;
    std::unique_ptr<TJSONData> (*fromText)(std::string_view) = nullptr;
    std::unique_ptr<TJSONData> (*fromNothing)() = nullptr;

    /// True when this class is `other` or descends from it.
    [[nodiscard]] bool InheritsFrom(const TJSONClass& other) const noexcept;
};

/// Abstract root of all JSON values. A value belongs to at most one container, which
/// frees it. Freeing, copying and writing never recurse per nesting level.
class TJSONData {
public:
    TJSONData() = default;
    TJSONData(const TJSONData&) = delete;
    TJSONData& operator=(const TJSONData&) = delete;
    virtual ~TJSONData() = default;

    // Values live in the JSON pool: a large tree is made and freed many times faster.
    [[nodiscard]] static void* operator new(std::size_t size) { return JsonPool::Allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept {
        JsonPool::Free(block, size);
    }

    [[nodiscard]] static const TJSONClass& ClassType() noexcept;
    [[nodiscard]] virtual const TJSONClass& ClassOf() const noexcept { return ClassType(); }
    [[nodiscard]] virtual JsonType ValueType() const noexcept { return JsonType::Unknown; }

    /// Conversions; each throws EJSON where the value has no such reading.
    [[nodiscard]] virtual bool ToBoolean() const;
    [[nodiscard]] virtual double ToFloat() const;
    [[nodiscard]] virtual std::int32_t ToInteger() const;
    [[nodiscard]] virtual std::int64_t ToInt64() const;
    [[nodiscard]] virtual std::string ToText() const;

    /// The value's JSON text (containers: the compact form).
    [[nodiscard]] std::string JsonText() const;
    /// Appends the JSON text of a scalar to `out`; containers append their compact form.
    virtual void AppendJsonText(std::string& out) const;

    /// Items of an array, members of an object, 0 for scalars.
    [[nodiscard]] virtual int Count() const noexcept { return 0; }
    /// The item or member value at `index` (borrowed), none for scalars or a bad index.
    [[nodiscard]] virtual TJSONData* Item(int index) const noexcept;

    /// A deep copy of the same classes; the caller owns it.
    [[nodiscard]] std::unique_ptr<TJSONData> Clone() const;

    [[nodiscard]] bool IsContainer() const noexcept {
        const JsonType t = ValueType();
        return t == JsonType::Array || t == JsonType::Object;
    }
    [[nodiscard]] const TJSONArray* AsArray() const noexcept;
    [[nodiscard]] TJSONArray* AsArray() noexcept;
    [[nodiscard]] const TJSONObject* AsObject() const noexcept;
    [[nodiscard]] TJSONObject* AsObject() noexcept;

protected:
    /// A copy without children (containers come back empty).
    [[nodiscard]] virtual std::unique_ptr<TJSONData> CloneShallow() const;

    friend class TJSONArray;
    friend class TJSONObject;
    friend void ConsumeTree(std::unique_ptr<TJSONData> root, IJsonTreeConsumer& consumer);
};

/// Abstract base of the number classes.
class TJSONNumber : public TJSONData {
public:
    [[nodiscard]] static const TJSONClass& ClassType() noexcept;
    [[nodiscard]] const TJSONClass& ClassOf() const noexcept override { return ClassType(); }
    [[nodiscard]] JsonType ValueType() const noexcept final { return JsonType::Number; }
    [[nodiscard]] virtual JsonNumberKind NumberKind() const noexcept = 0;
};

/// An IEEE 754 double. Its own text form is never shown: the program registers
/// TJSONFloatNumberCustom for every float it reads or makes.
class TJSONFloatNumber : public TJSONNumber {
public:
    explicit TJSONFloatNumber(double value) noexcept : m_value(value) {}
    [[nodiscard]] static const TJSONClass& ClassType() noexcept;
    [[nodiscard]] const TJSONClass& ClassOf() const noexcept override { return ClassType(); }
    [[nodiscard]] JsonNumberKind NumberKind() const noexcept final { return JsonNumberKind::Float; }
    [[nodiscard]] double Value() const noexcept { return m_value; }

    [[nodiscard]] bool ToBoolean() const override { return m_value != 0.0; }
    [[nodiscard]] double ToFloat() const override { return m_value; }
    [[nodiscard]] std::int32_t ToInteger() const override;
    [[nodiscard]] std::int64_t ToInt64() const override;
    [[nodiscard]] std::string ToText() const override;
    void AppendJsonText(std::string& out) const override;

protected:
    [[nodiscard]] std::unique_ptr<TJSONData> CloneShallow() const override;

private:
    double m_value;
};

/// The float class the program uses: its text in the float text form, its JSON text in the
/// shortest form that reads back the same (FloatText.h).
class TJSONFloatNumberCustom final : public TJSONFloatNumber {
public:
    using TJSONFloatNumber::TJSONFloatNumber;
    [[nodiscard]] static const TJSONClass& ClassType() noexcept;
    [[nodiscard]] const TJSONClass& ClassOf() const noexcept override { return ClassType(); }
    [[nodiscard]] std::string ToText() const override;
    void AppendJsonText(std::string& out) const override;

protected:
    [[nodiscard]] std::unique_ptr<TJSONData> CloneShallow() const override;
};

/// A signed 32-bit integer.
class TJSONIntegerNumber : public TJSONNumber {
public:
    explicit TJSONIntegerNumber(std::int32_t value) noexcept : m_value(value) {}
    [[nodiscard]] static const TJSONClass& ClassType() noexcept;
    [[nodiscard]] const TJSONClass& ClassOf() const noexcept override { return ClassType(); }
    [[nodiscard]] JsonNumberKind NumberKind() const noexcept final {
        return JsonNumberKind::Integer;
    }
    [[nodiscard]] std::int32_t Value() const noexcept { return m_value; }

    [[nodiscard]] bool ToBoolean() const override { return m_value != 0; }
    [[nodiscard]] double ToFloat() const override { return m_value; }
    [[nodiscard]] std::int32_t ToInteger() const override { return m_value; }
    [[nodiscard]] std::int64_t ToInt64() const override { return m_value; }
    [[nodiscard]] std::string ToText() const override;
    void AppendJsonText(std::string& out) const override;

protected:
    [[nodiscard]] std::unique_ptr<TJSONData> CloneShallow() const override;

private:
    std::int32_t m_value;
};

/// A signed 64-bit integer.
class TJSONInt64Number : public TJSONNumber {
public:
    explicit TJSONInt64Number(std::int64_t value) noexcept : m_value(value) {}
    [[nodiscard]] static const TJSONClass& ClassType() noexcept;
    [[nodiscard]] const TJSONClass& ClassOf() const noexcept override { return ClassType(); }
    [[nodiscard]] JsonNumberKind NumberKind() const noexcept final { return JsonNumberKind::Int64; }
    [[nodiscard]] std::int64_t Value() const noexcept { return m_value; }

    [[nodiscard]] bool ToBoolean() const override { return m_value != 0; }
    [[nodiscard]] double ToFloat() const override { return static_cast<double>(m_value); }
    [[nodiscard]] std::int32_t ToInteger() const override {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(m_value));
    }
    [[nodiscard]] std::int64_t ToInt64() const override { return m_value; }
    [[nodiscard]] std::string ToText() const override;
    void AppendJsonText(std::string& out) const override;

protected:
    [[nodiscard]] std::unique_ptr<TJSONData> CloneShallow() const override;

private:
    std::int64_t m_value;
};

/// An unsigned 64-bit integer (the reader makes one above 2^63 - 1).
class TJSONQWordNumber : public TJSONNumber {
public:
    explicit TJSONQWordNumber(std::uint64_t value) noexcept : m_value(value) {}
    [[nodiscard]] static const TJSONClass& ClassType() noexcept;
    [[nodiscard]] const TJSONClass& ClassOf() const noexcept override { return ClassType(); }
    [[nodiscard]] JsonNumberKind NumberKind() const noexcept final { return JsonNumberKind::QWord; }
    [[nodiscard]] std::uint64_t Value() const noexcept { return m_value; }

    [[nodiscard]] bool ToBoolean() const override { return m_value != 0; }
    [[nodiscard]] double ToFloat() const override { return static_cast<double>(m_value); }
    [[nodiscard]] std::int32_t ToInteger() const override {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(m_value));
    }
    /// The same 64 bits read as signed: values above 2^63 - 1 come out negative.
    [[nodiscard]] std::int64_t ToInt64() const override {
        return static_cast<std::int64_t>(m_value);
    }
    [[nodiscard]] std::string ToText() const override;
    void AppendJsonText(std::string& out) const override;

protected:
    [[nodiscard]] std::unique_ptr<TJSONData> CloneShallow() const override;

private:
    std::uint64_t m_value;
};

/// A UTF-8 text of any length; any byte, zero included, is kept as it is.
class TJSONString : public TJSONData {
public:
    explicit TJSONString(std::string_view value) : m_value(value) {}
    [[nodiscard]] static const TJSONClass& ClassType() noexcept;
    [[nodiscard]] const TJSONClass& ClassOf() const noexcept override { return ClassType(); }
    [[nodiscard]] JsonType ValueType() const noexcept final { return JsonType::String; }
    [[nodiscard]] std::string_view Value() const noexcept { return m_value.View(); }

    [[nodiscard]] std::string ToText() const override { return std::string(m_value.View()); }
    void AppendJsonText(std::string& out) const override;

protected:
    [[nodiscard]] std::unique_ptr<TJSONData> CloneShallow() const override;

private:
    PooledText m_value;
};

class TJSONBoolean : public TJSONData {
public:
    explicit TJSONBoolean(bool value) noexcept : m_value(value) {}
    [[nodiscard]] static const TJSONClass& ClassType() noexcept;
    [[nodiscard]] const TJSONClass& ClassOf() const noexcept override { return ClassType(); }
    [[nodiscard]] JsonType ValueType() const noexcept final { return JsonType::Boolean; }
    [[nodiscard]] bool Value() const noexcept { return m_value; }

    [[nodiscard]] bool ToBoolean() const override { return m_value; }
    [[nodiscard]] double ToFloat() const override { return m_value ? 1.0 : 0.0; }
    [[nodiscard]] std::int32_t ToInteger() const override { return m_value ? 1 : 0; }
    [[nodiscard]] std::int64_t ToInt64() const override { return m_value ? 1 : 0; }
    /// "True" or "False"; the JSON text is the lower-case literal.
    [[nodiscard]] std::string ToText() const override { return m_value ? "True" : "False"; }
    void AppendJsonText(std::string& out) const override;

protected:
    [[nodiscard]] std::unique_ptr<TJSONData> CloneShallow() const override;

private:
    bool m_value;
};

class TJSONNull : public TJSONData {
public:
    [[nodiscard]] static const TJSONClass& ClassType() noexcept;
    [[nodiscard]] const TJSONClass& ClassOf() const noexcept override { return ClassType(); }
    [[nodiscard]] JsonType ValueType() const noexcept final { return JsonType::Null; }
    void AppendJsonText(std::string& out) const override;

protected:
    [[nodiscard]] std::unique_ptr<TJSONData> CloneShallow() const override;
};

/// An ordered list of owned items; an item is never absent.
class TJSONArray : public TJSONData {
public:
    TJSONArray() noexcept;
    TJSONArray(const TJSONArray&) = delete;
    TJSONArray& operator=(const TJSONArray&) = delete;
    ~TJSONArray() override;
    [[nodiscard]] static const TJSONClass& ClassType() noexcept;
    [[nodiscard]] const TJSONClass& ClassOf() const noexcept override { return ClassType(); }
    [[nodiscard]] JsonType ValueType() const noexcept final { return JsonType::Array; }

    [[nodiscard]] int Count() const noexcept final { return static_cast<int>(m_items.size()); }
    [[nodiscard]] TJSONData* Item(int index) const noexcept final;

    /// Takes ownership of `value` (never null) and appends it; returns its index.
    int Add(std::unique_ptr<TJSONData> value);
    /// Appends a string made by the value factory; returns its index.
    int AddText(std::string_view text);
    void Reserve(int count) { m_items.reserve(static_cast<std::size_t>(count)); }

protected:
    [[nodiscard]] std::unique_ptr<TJSONData> CloneShallow() const override;

private:
    friend void ConsumeTree(std::unique_ptr<TJSONData> root, IJsonTreeConsumer& consumer);
    friend class ValueTreeFreer;

    PoolVector<TJSONData*> m_items; // owned; null only while ConsumeTree runs
    union {
        JsonZone* m_zone;              // where this array was made; none outside the pool
        TJSONData* m_parentWhileFreed; // while its children are freed: the container above
    };
};

/// An ordered list of owned members (name and value) with an index by exact name.
/// Names are unique byte strings of any length.
class TJSONObject : public TJSONData {
public:
    TJSONObject() noexcept;
    TJSONObject(const TJSONObject&) = delete;
    TJSONObject& operator=(const TJSONObject&) = delete;
    ~TJSONObject() override;
    [[nodiscard]] static const TJSONClass& ClassType() noexcept;
    [[nodiscard]] const TJSONClass& ClassOf() const noexcept override { return ClassType(); }
    [[nodiscard]] JsonType ValueType() const noexcept final { return JsonType::Object; }

    [[nodiscard]] int Count() const noexcept final { return static_cast<int>(m_members.size()); }
    [[nodiscard]] TJSONData* Item(int index) const noexcept final;
    /// The name of the member at `index` (0 .. Count() - 1).
    [[nodiscard]] std::string_view MemberName(int index) const noexcept {
        return m_members[static_cast<std::size_t>(index)].name.View();
    }

    /// The member value with exactly this name (borrowed), or none.
    [[nodiscard]] TJSONData* Find(std::string_view name) const noexcept;
    /// As Find(name), but none when the member is of another type.
    [[nodiscard]] TJSONData* Find(std::string_view name, JsonType type) const noexcept;
    [[nodiscard]] std::int32_t GetInteger(std::string_view name, std::int32_t fallback) const;
    [[nodiscard]] bool GetBoolean(std::string_view name, bool fallback) const;
    [[nodiscard]] std::string GetText(std::string_view name, std::string_view fallback) const;

    /// Takes ownership of `value` (never null) and appends the member; returns its index.
    /// Throws EJSON "Duplicate object member: "<name>"" when the name is present; the
    /// object is then unchanged and `value` is freed.
    int AddMember(std::string_view name, std::unique_ptr<TJSONData> value);
    int AddBoolean(std::string_view name, bool value);
    int AddInteger(std::string_view name, std::int32_t value);

    /// Drops the name index of a large object that is complete; the next lookup builds it
    /// again. The reader calls it on every object it closes, so a parsed tree carries no
    /// index memory.
    void ReleaseIndex() noexcept;

protected:
    [[nodiscard]] std::unique_ptr<TJSONData> CloneShallow() const override;

private:
    struct Member {
        PooledText name;
        TJSONData* value; // owned
    };
    class NameIndex;
    struct NameIndexDeleter {
        void operator()(NameIndex* index) const noexcept;
    };

    /// The position of the member named `name`, or -1. Sets `hash` to the name's hash
    /// when the name index answered.
    [[nodiscard]] int IndexOf(std::string_view name, std::size_t& hash) const noexcept;
    /// How the name index reads the name of the member at a position.
    [[nodiscard]] auto memberNames() const noexcept {
        return [this](std::uint32_t position) noexcept { return m_members[position].name.View(); };
    }
    friend void ConsumeTree(std::unique_ptr<TJSONData> root, IJsonTreeConsumer& consumer);
    friend class ValueTreeFreer;

    PoolVector<Member> m_members;
    // Built on demand once the object is large enough to need it.
    mutable std::unique_ptr<NameIndex, NameIndexDeleter> m_index;
    union {
        JsonZone* m_zone;              // where this object was made; none outside the pool
        TJSONData* m_parentWhileFreed; // while its children are freed: the container above
    };
};

inline const TJSONArray* TJSONData::AsArray() const noexcept {
    return ValueType() == JsonType::Array ? static_cast<const TJSONArray*>(this) : nullptr;
}
inline TJSONArray* TJSONData::AsArray() noexcept {
    return ValueType() == JsonType::Array ? static_cast<TJSONArray*>(this) : nullptr;
}
inline const TJSONObject* TJSONData::AsObject() const noexcept {
    return ValueType() == JsonType::Object ? static_cast<const TJSONObject*>(this) : nullptr;
}
inline TJSONObject* TJSONData::AsObject() noexcept {
    return ValueType() == JsonType::Object ? static_cast<TJSONObject*>(this) : nullptr;
}

/// The number of values in the tree below and including `root`.
[[nodiscard]] std::size_t CountValues(const TJSONData& root);

/// Receives the values of a tree that ConsumeTree takes apart.
class IJsonTreeConsumer {
public:
    virtual ~IJsonTreeConsumer() = default;
    /// A value, before its children; `name` is its member name (empty for array items and
    /// the root). The value is freed once it and its children have been visited.
    virtual void Enter(const TJSONData& value, std::string_view name) = 0;
    /// Follows the last child of a container that had children.
    virtual void Leave() = 0;
};

/// Walks `root`'s tree in document order and frees every value as soon as it and its
/// subtree have been visited, so the tree's memory shrinks while it is walked (a parsed
/// tree gives its pool chunks back one by one). If `consumer` throws, the rest of the
/// tree is freed and the exception passes on.
void ConsumeTree(std::unique_ptr<TJSONData> root, IJsonTreeConsumer& consumer);

// --- Value class registry and value factory --------------------------------------------

/// The registry's slots: one per kind of value the factory makes.
enum class JsonValueSlot : int {
    Unknown,
    Integer,
    Int64,
    QWord,
    Float,
    String,
    Boolean,
    Null,
    Array,
    Object,
};

/// Makes `cls` the class of every value later made for `slot`. Throws EJSON
/// "Cannot set instance class: X does not descend from Y." when `cls` is null ("Nil")
/// or outside the slot's family. Process-wide; not thread-safe (GUI thread only).
void RegisterValueClass(JsonValueSlot slot, const TJSONClass* cls);
/// The class currently in `slot`.
[[nodiscard]] const TJSONClass& RegisteredValueClass(JsonValueSlot slot) noexcept;

/// The value factory: each makes the class registered in its slot; the caller owns it.
[[nodiscard]] std::unique_ptr<TJSONData> CreateJSONBoolean(bool value);
[[nodiscard]] std::unique_ptr<TJSONData> CreateJSONInteger(std::int32_t value);
[[nodiscard]] std::unique_ptr<TJSONData> CreateJSONInt64(std::int64_t value);
[[nodiscard]] std::unique_ptr<TJSONData> CreateJSONQWord(std::uint64_t value);
[[nodiscard]] std::unique_ptr<TJSONData> CreateJSONFloat(double value);
[[nodiscard]] std::unique_ptr<TJSONData> CreateJSONString(std::string_view value);
[[nodiscard]] std::unique_ptr<TJSONData> CreateJSONNull();
[[nodiscard]] std::unique_ptr<TJSONArray> CreateJSONArray();
[[nodiscard]] std::unique_ptr<TJSONObject> CreateJSONObject();

// --- Number format settings --------------------------------------------------------------

/// Number formatting conventions for JSON and the value column: the platform's defaults
/// with "." as the decimal separator. Filled once, on first use.
struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
};
[[nodiscard]] const TFormatSettings& JsonFormatSettings() noexcept;

} // namespace qn
