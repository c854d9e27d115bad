// SPDX-License-Identifier: GPL-3.0-or-later
#include "TJSONData.h"

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>

#include "JsonWriter.h"
#include "NameIndex.h"

namespace qn {

// --- Class descriptors -------------------------------------------------------------------

bool TJSONClass::InheritsFrom(const TJSONClass& other) const noexcept {
    // Walks the `base` chain starting at this class itself, so every class inherits from itself.
    // For example, kFloatCustomClass against kNumberClass visits TJSONFloatNumberCustom, then
    // TJSONFloatNumber, then TJSONNumber, and returns true; the walk ends at kDataClass, whose
    // base is null.
    for (const TJSONClass* c = this; c != nullptr; c = c->base) {
        if (c == &other) {
            return true;
        }
    }
    return false;
}

namespace {

// Adapts a value type's constructor to the factory fields of a descriptor. The arguments are taken
// by value and moved on, so a string_view or a number is passed straight to the constructor.
template <class T, class... Args> std::unique_ptr<TJSONData> make(Args... args) {
    return std::make_unique<T>(std::move(args)...);
}

// kDataClass and kNumberClass set no factory, so neither can be registered as a working maker of
// values. Each concrete descriptor chains through them.
const TJSONClass kDataClass{.name = "TJSONData"};
const TJSONClass kNumberClass{.name = "TJSONNumber", .base = &kDataClass};
const TJSONClass kFloatClass{
    .name = "TJSONFloatNumber", .base = &kNumberClass, .fromFloat = make<TJSONFloatNumber, double>};
// Derives from kFloatClass, so RegisterValueClass accepts it for the Float slot, whose required
// base is kFloatClass.
const TJSONClass kFloatCustomClass{.name = "TJSONFloatNumberCustom",
                                   .base = &kFloatClass,
                                   .fromFloat = make<TJSONFloatNumberCustom, double>};
const TJSONClass kIntegerClass{.name = "TJSONIntegerNumber",
                               .base = &kNumberClass,
                               .fromInteger = make<TJSONIntegerNumber, std::int32_t>};
const TJSONClass kInt64Class{.name = "TJSONInt64Number",
                             .base = &kNumberClass,
                             .fromInt64 = make<TJSONInt64Number, std::int64_t>};
const TJSONClass kQWordClass{.name = "TJSONQWordNumber",
                             .base = &kNumberClass,
                             .fromQWord = make<TJSONQWordNumber, std::uint64_t>};
const TJSONClass kStringClass{
    .name = "TJSONString", .base = &kDataClass, .fromText = make<TJSONString, std::string_view>};
const TJSONClass kBooleanClass{
    .name = "TJSONBoolean", .base = &kDataClass, .fromBoolean = make<TJSONBoolean, bool>};
const TJSONClass kNullClass{
    .name = "TJSONNull", .base = &kDataClass, .fromNothing = make<TJSONNull>};
const TJSONClass kArrayClass{
    .name = "TJSONArray", .base = &kDataClass, .fromNothing = make<TJSONArray>};
const TJSONClass kObjectClass{
    .name = "TJSONObject", .base = &kDataClass, .fromNothing = make<TJSONObject>};

} // namespace

// Each ClassType returns the one static descriptor for its class. InheritsFrom compares these
// descriptors by address, so it needs exactly one descriptor per class.
const TJSONClass& TJSONData::ClassType() noexcept {
    return kDataClass;
}
const TJSONClass& TJSONNumber::ClassType() noexcept {
    return kNumberClass;
}
const TJSONClass& TJSONFloatNumber::ClassType() noexcept {
    return kFloatClass;
}
const TJSONClass& TJSONFloatNumberCustom::ClassType() noexcept {
    return kFloatCustomClass;
}
const TJSONClass& TJSONIntegerNumber::ClassType() noexcept {
    return kIntegerClass;
}
const TJSONClass& TJSONInt64Number::ClassType() noexcept {
    return kInt64Class;
}
const TJSONClass& TJSONQWordNumber::ClassType() noexcept {
    return kQWordClass;
}
const TJSONClass& TJSONString::ClassType() noexcept {
    return kStringClass;
}
const TJSONClass& TJSONBoolean::ClassType() noexcept {
    return kBooleanClass;
}
const TJSONClass& TJSONNull::ClassType() noexcept {
    return kNullClass;
}
const TJSONClass& TJSONArray::ClassType() noexcept {
    return kArrayClass;
}
const TJSONClass& TJSONObject::ClassType() noexcept {
    return kObjectClass;
}

// --- TJSONData ---------------------------------------------------------------------------

namespace {

// Always throws EJSON, with a message that names the source type. A type without a case of its own
// gets the generic "unknown" wording.
[[noreturn]] void throwConversion(JsonType type) {
    switch (type) {
    case JsonType::Null:
        throw EJSON("Cannot convert data from Null value");
    case JsonType::Array:
        throw EJSON("Cannot convert data from array value");
    case JsonType::Object:
        throw EJSON("Cannot convert data from object value");
    case JsonType::String:
        throw EJSON("Cannot convert data from string value");
    default:
        throw EJSON("Cannot convert data from unknown value");
    }
}

// 24 characters hold any 64-bit integer: 20 digits, or a sign and 19 digits. to_chars therefore
// cannot run out of room, and result.ptr marks the end of the digits. The output does not depend
// on the locale.
template <class Int> void appendInteger(Int value, std::string& out) {
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), result.ptr);
}

template <class Int> std::string integerText(Int value) {
    std::string text;
    appendInteger(value, text);
    return text;
}

} // namespace

// A subclass overrides the conversions it supports. These base versions always throw through
// throwConversion, which is [[noreturn]], so they need no return statement.
bool TJSONData::ToBoolean() const {
    throwConversion(ValueType());
}
double TJSONData::ToFloat() const {
    throwConversion(ValueType());
}
std::int32_t TJSONData::ToInteger() const {
    throwConversion(ValueType());
}
std::int64_t TJSONData::ToInt64() const {
    throwConversion(ValueType());
}
std::string TJSONData::ToText() const {
    throwConversion(ValueType());
}

// Goes through the virtual AppendJsonText, so the integer, string and literal overrides shape
// JsonText too.
std::string TJSONData::JsonText() const {
    std::string text;
    AppendJsonText(text);
    return text;
}

// The default for a value with no override, such as a container, hands the whole value to
// WriteCompact.
void TJSONData::AppendJsonText(std::string& out) const {
    WriteCompact(*this, out);
}

// Scalars have no children, so any index gives nullptr. Containers override this with a
// bounds-checked version.
TJSONData* TJSONData::Item(int /*index*/) const noexcept {
    return nullptr;
}

// Every concrete class overrides this. Clone calls it once for each value it copies.
std::unique_ptr<TJSONData> TJSONData::CloneShallow() const {
    throw EJSON("Cannot copy an abstract value");
}

/// Frees trees without recursion and without allocating: freeing runs in destructors and
/// after an allocation failed, where asking for memory could only end the program.
class ValueTreeFreer {
public:
    /// Frees every descendant of `top`, which is left empty, last child first. The walk
    /// enters a child that has children of its own and finds its way back through the
    /// child's m_parentWhileFreed.
    static void FreeDescendants(TJSONData& top) noexcept {
        // Example: top is [a, b], and b is an object with children. b is popped first and entered,
        // with top recorded as its parent. Once b is childless, the walk returns to top through
        // b's m_parentWhileFreed and deletes b. It then pops a.
        TJSONData* current = &top;
        for (;;) {
            // Only containers become current: top is the array or object whose destructor called
            // this, and takeChildToEnter returns only arrays and objects. Every value that is not
            // an array is therefore treated as an object.
            const bool isArray = current->ValueType() == JsonType::Array;
            auto* array = isArray ? static_cast<TJSONArray*>(current) : nullptr;
            auto* object = isArray ? nullptr : static_cast<TJSONObject*>(current);
            TJSONData* child = nullptr;
            if (array != nullptr) {
                child =
                    takeChildToEnter(array->m_items, current, [](TJSONData* item) { return item; });
            } else {
                // Dropped before any member goes, so the index never holds positions of members
                // that are being removed.
                object->m_index.reset(); // the positions it holds are about to go
                child = takeChildToEnter(object->m_members, current,
                                         [](const TJSONObject::Member& m) { return m.value; });
            }
            if (child != nullptr) {
                current = child;
            } else if (current == &top) {
                return;
            } else {
                // The parent pointer is read before the delete, because it lives in the value
                // being freed.
                TJSONData* done = current;
                current = array != nullptr ? array->m_parentWhileFreed : object->m_parentWhileFreed;
                delete done; // childless now, so its destructor does not descend
            }
        }
    }

private:
    /// Frees `children` of `parent` from the last one on, up to one that has children of
    /// its own to free: that one is taken out, told its parent and returned. None once
    /// `children` is empty.
    template <class T, class ValueOf>
    static TJSONData* takeChildToEnter(PoolVector<T>& children, TJSONData* parent,
                                       ValueOf valueOf) noexcept {
        // Children are taken from the end. For example, with 20 children left after a pop, the
        // child at position 12 is fetched, since it will be reached eight pops later.
        constexpr std::size_t kAhead = 8; // children are read backwards: fetch them early
        while (!children.empty()) {
            TJSONData* child = valueOf(children[children.size() - 1]);
            children.pop_back();
            // Skipped when fewer than 8 children remain, where size() - kAhead would wrap around.
            if (children.size() >= kAhead) {
                __builtin_prefetch(valueOf(children[children.size() - kAhead]));
            }
            // A null entry owns nothing, so it is skipped without a delete.
            if (child == nullptr) { // already taken by ConsumeTree
                continue;
            }
            // The root of a whole zone is not entered: it takes its children along.
            const JsonType type = child->ValueType();
            // A container is entered only when it still has children and DropsWholeZone is false
            // for it. Any other child is deleted right here.
            if (type == JsonType::Array) {
                auto* array = static_cast<TJSONArray*>(child);
                if (!array->m_items.empty() && !JsonPool::DropsWholeZone(array->m_zone, array)) {
                    array->m_parentWhileFreed = parent; // its zone is of no more use
                    return child;
                }
            } else if (type == JsonType::Object) {
                auto* object = static_cast<TJSONObject*>(child);
                if (!object->m_members.empty() &&
                    !JsonPool::DropsWholeZone(object->m_zone, object)) {
                    object->m_parentWhileFreed = parent;
                    return child;
                }
            }
            // For a scalar, an empty container or a container whose zone is dropped wholesale, the
            // destructor does not call FreeDescendants again, so this delete does not recurse.
            delete child;
        }
        return nullptr;
    }
};

// Copies the tree with an explicit stack of pending containers, so the depth of the tree never
// reaches the call stack. Each copy comes from CloneShallow, so it keeps the class of its
// original. Containers are filled in stack order, but each one gets its children in index order,
// so positions and member names match the original.
std::unique_ptr<TJSONData> TJSONData::Clone() const {
    std::unique_ptr<TJSONData> root = CloneShallow();
    // Pairs of (original container, its empty copy) still to be filled.
    std::vector<std::pair<const TJSONData*, TJSONData*>> pending;
    if (IsContainer()) {
        pending.emplace_back(this, root.get());
    }
    while (!pending.empty()) {
        const auto [original, copy] = pending.back();
        pending.pop_back();
        const int count = original->Count();
        for (int i = 0; i < count; ++i) {
            const TJSONData* child = original->Item(i);
            std::unique_ptr<TJSONData> childCopy = child->CloneShallow();
            // Taken before the move. The new parent owns the child from then on, and this pointer
            // stays valid while the child's own children are filled.
            TJSONData* childCopyPtr = childCopy.get();
            if (const TJSONObject* object = original->AsObject()) {
                copy->AsObject()->AddMember(object->MemberName(i), std::move(childCopy));
            } else {
                copy->AsArray()->Add(std::move(childCopy));
            }
            if (child->IsContainer()) {
                pending.emplace_back(child, childCopyPtr);
            }
        }
    }
    return root;
}

// Counts the root and every descendant. A container is counted when it is popped, and a scalar as
// soon as its parent is read. Example: [1, [2]] gives 1 for the root, 2 for the 1, 3 when the
// inner array is popped, and 4 for the 2.
std::size_t CountValues(const TJSONData& root) {
    std::size_t count = 0;
    std::vector<const TJSONData*> pending{&root};
    while (!pending.empty()) {
        const TJSONData* value = pending.back();
        pending.pop_back();
        ++count;
        const int children = value->Count();
        for (int i = 0; i < children; ++i) {
            const TJSONData* child = value->Item(i);
            if (child->IsContainer()) {
                pending.push_back(child);
            } else {
                ++count;
            }
        }
    }
    return count;
}

// Hands the values to the consumer in document order and frees each one as soon as the consumer is
// done with it. Enter comes before a container's children and Leave after them. An empty
// container, the root included, gets Enter but no Leave. A scalar or empty child is deleted right
// after its Enter, so the consumer must not keep the reference.
void ConsumeTree(std::unique_ptr<TJSONData> root, IJsonTreeConsumer& consumer) {
    struct Open {
        TJSONData* container;
        int next;
    };
    // The slot that owns the `index`-th child of `container`.
    const auto childSlot = [](TJSONData& container, int index) -> TJSONData*& {
        const auto i = static_cast<std::size_t>(index);
        if (TJSONArray* array = container.AsArray()) {
            return array->m_items[i];
        }
        return container.AsObject()->m_members[i].value;
    };
    consumer.Enter(*root, {});
    if (root->Count() == 0) {
        return;
    }
    std::vector<Open> stack{Open{root.get(), 0}};
    while (!stack.empty()) {
        Open& open = stack.back();
        TJSONData& container = *open.container;
        // Every child slot of this container is null by now. Resetting the slots before the
        // container is deleted leaves its destructor nothing to walk.
        if (open.next == container.Count()) {
            consumer.Leave();
            stack.pop_back();
            if (TJSONArray* array = container.AsArray()) {
                array->m_items.reset();
            } else {
                container.AsObject()->m_members.reset();
            }
            if (!stack.empty()) { // the root goes with `root`
                // The parent's `next` was advanced when this container was entered, so this
                // container sits at next - 1.
                TJSONData*& slot = childSlot(*stack.back().container, stack.back().next - 1);
                delete slot;
                slot = nullptr;
            }
            continue;
        }
        const int index = open.next++;
        TJSONData*& slot = childSlot(container, index);
        const TJSONObject* object = container.AsObject();
        // Objects pass each member's name to Enter; arrays pass an empty view.
        consumer.Enter(*slot, object != nullptr ? object->MemberName(index) : std::string_view());
        if (slot->Count() > 0) {
            // push_back can reallocate the stack, which would leave the reference `open` dangling.
            stack.push_back(Open{slot, 0}); // `open` is not used after this
        } else {
            delete slot;
            slot = nullptr;
        }
    }
}

// --- Scalars -----------------------------------------------------------------------------

std::int64_t TJSONFloatNumber::ToInt64() const {
    // Nearest integer, ties to even; outside the 64-bit range the nearest bound, NaN 0.
    constexpr double kTwo63 = 9223372036854775808.0;
    // Examples: 2.5 gives 2, 3.5 gives 4, 1e19 and +infinity give the int64 maximum, and -1e19
    // gives the minimum. Exactly -2^63 passes both bounds and converts exactly.
    const double rounded = std::nearbyint(m_value);
    if (std::isnan(rounded)) {
        return 0;
    }
    if (rounded >= kTwo63) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (rounded < -kTwo63) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(rounded);
}

std::int32_t TJSONFloatNumber::ToInteger() const {
    // Keeps only the low 32 bits of the 64-bit result. For example, 4294967297.0 gives 1, and 3e9
    // gives 3000000000 - 4294967296 = -1294967296.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ToInt64()));
}

// Each scalar copy builds its own concrete class directly, not the class registered for its slot.
std::unique_ptr<TJSONData> TJSONFloatNumber::CloneShallow() const {
    return std::make_unique<TJSONFloatNumber>(m_value);
}
std::unique_ptr<TJSONData> TJSONFloatNumberCustom::CloneShallow() const {
    return std::make_unique<TJSONFloatNumberCustom>(Value());
}

std::string TJSONIntegerNumber::ToText() const {
    return integerText(m_value);
}
// Writes the digits straight into `out`, skipping WriteCompact for these leaves.
void TJSONIntegerNumber::AppendJsonText(std::string& out) const {
    appendInteger(m_value, out);
}
std::unique_ptr<TJSONData> TJSONIntegerNumber::CloneShallow() const {
    return std::make_unique<TJSONIntegerNumber>(m_value);
}

std::string TJSONInt64Number::ToText() const {
    return integerText(m_value);
}
void TJSONInt64Number::AppendJsonText(std::string& out) const {
    appendInteger(m_value, out);
}
std::unique_ptr<TJSONData> TJSONInt64Number::CloneShallow() const {
    return std::make_unique<TJSONInt64Number>(m_value);
}

std::string TJSONQWordNumber::ToText() const {
    return integerText(m_value);
}
void TJSONQWordNumber::AppendJsonText(std::string& out) const {
    appendInteger(m_value, out);
}
std::unique_ptr<TJSONData> TJSONQWordNumber::CloneShallow() const {
    return std::make_unique<TJSONQWordNumber>(m_value);
}

// The quotes are written here, and only the contents go through AppendEscapedJsonString.
void TJSONString::AppendJsonText(std::string& out) const {
    out.push_back('"');
    AppendEscapedJsonString(m_value.View(), out);
    out.push_back('"');
}
std::unique_ptr<TJSONData> TJSONString::CloneShallow() const {
    return std::make_unique<TJSONString>(m_value.View());
}

void TJSONBoolean::AppendJsonText(std::string& out) const {
    out.append(m_value ? "true" : "false");
}
std::unique_ptr<TJSONData> TJSONBoolean::CloneShallow() const {
    return std::make_unique<TJSONBoolean>(m_value);
}

void TJSONNull::AppendJsonText(std::string& out) const {
    out.append("null");
}
std::unique_ptr<TJSONData> TJSONNull::CloneShallow() const {
    return std::make_unique<TJSONNull>();
}

// --- TJSONArray --------------------------------------------------------------------------

TJSONArray::TJSONArray() noexcept : m_zone(JsonPool::ZoneOfNew(this)) {}

// Nothing is freed here when there are no items, or when DropsWholeZone is true for this array.
// Otherwise the descendants are freed by the non-recursive walk, so a deep tree does not exhaust
// the stack.
TJSONArray::~TJSONArray() {
    if (!m_items.empty() && !JsonPool::DropsWholeZone(m_zone, this)) {
        ValueTreeFreer::FreeDescendants(*this);
    }
}

// Any index outside [0, Count()) gives nullptr.
TJSONData* TJSONArray::Item(int index) const noexcept {
    if (index < 0 || index >= Count()) {
        return nullptr;
    }
    return m_items[static_cast<std::size_t>(index)];
}

// The pointer is pushed before the release. If push_back throws, `value` still owns the child and
// frees it. Returns the new item's index.
int TJSONArray::Add(std::unique_ptr<TJSONData> value) {
    JsonPool::NoteChange(m_zone);
    m_items.push_back(value.get());
    static_cast<void>(value.release()); // m_items owns it now
    return Count() - 1;
}

// Uses CreateJSONString, so the string class registered for its slot makes the item.
int TJSONArray::AddText(std::string_view text) {
    return Add(CreateJSONString(text));
}

// Builds an empty container from the descriptor returned by ClassOf. Clone adds the children
// afterwards.
std::unique_ptr<TJSONData> TJSONArray::CloneShallow() const {
    return ClassOf().fromNothing();
}

// --- TJSONObject -------------------------------------------------------------------------

/// Kept in the pool, as the object itself.
class TJSONObject::NameIndex final : public MemberNameIndex<PoolAllocator> {
public:
    // Routes the index object into JsonPool. The sized delete hands the block's size back to Free.
    [[nodiscard]] static void* operator new(std::size_t size) { return JsonPool::Allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept {
        JsonPool::Free(block, size);
    }
};

// Defined here, where NameIndex is a complete type, so the header can hold the unique_ptr to it.
void TJSONObject::NameIndexDeleter::operator()(NameIndex* index) const noexcept {
    delete index;
}

TJSONObject::TJSONObject() noexcept : m_zone(JsonPool::ZoneOfNew(this)) {}

TJSONObject::~TJSONObject() {
    if (!m_members.empty() && !JsonPool::DropsWholeZone(m_zone, this)) {
        ValueTreeFreer::FreeDescendants(*this);
    }
}

TJSONData* TJSONObject::Item(int index) const noexcept {
    if (index < 0 || index >= Count()) {
        return nullptr;
    }
    return m_members[static_cast<std::size_t>(index)].value;
}

// Builds the index on the first lookup after the object has more than kNameScanLimit members. With
// 49 members, Reset(49) gives kMinSlots = bit_ceil(192) = 256 slots, and positions 0 to 48 are
// entered. `hash` is written only when the index answers, and AddMember reuses it. If memory runs
// out, the linear scan below finds the name instead.
int TJSONObject::IndexOf(std::string_view name, std::size_t& hash) const noexcept {
    const auto nameOf = memberNames();
    if (!m_index && NameIndexPays(m_members.size())) {
        JsonPool::NoteChange(m_zone);
        try {
            std::unique_ptr<NameIndex, NameIndexDeleter> index(new NameIndex);
            index->Reset(m_members.size());
            for (std::uint32_t i = 0; i < m_members.size(); ++i) {
                index->Add(i, MemberNameHash(nameOf(i)));
            }
            m_index = std::move(index);
        } catch (const std::bad_alloc&) {
            // Without memory for an index, a scan still finds the name.
        }
    }
    if (m_index) {
        hash = MemberNameHash(name);
        const std::uint32_t position = m_index->Find(name, hash, nameOf);
        // kNone means no entered member has the name.
        return position == NameIndex::kNone ? -1 : static_cast<int>(position);
    }
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        if (m_members[i].name.Equals(name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TJSONData* TJSONObject::Find(std::string_view name) const noexcept {
    std::size_t hash = 0;
    const int index = IndexOf(name, hash);
    return index < 0 ? nullptr : m_members[static_cast<std::size_t>(index)].value;
}

// A member of another type counts as absent. So GetInteger("a", 5) on a string member "a" returns
// 5 and does not throw.
TJSONData* TJSONObject::Find(std::string_view name, JsonType type) const noexcept {
    TJSONData* value = Find(name);
    return value != nullptr && value->ValueType() == type ? value : nullptr;
}

// A float member goes through TJSONFloatNumber::ToInteger, which keeps only the low 32 bits of the
// rounded value.
std::int32_t TJSONObject::GetInteger(std::string_view name, std::int32_t fallback) const {
    const TJSONData* value = Find(name, JsonType::Number);
    return value != nullptr ? value->ToInteger() : fallback;
}

bool TJSONObject::GetBoolean(std::string_view name, bool fallback) const {
    const TJSONData* value = Find(name, JsonType::Boolean);
    return value != nullptr ? value->ToBoolean() : fallback;
}

std::string TJSONObject::GetText(std::string_view name, std::string_view fallback) const {
    const TJSONData* value = Find(name, JsonType::String);
    return value != nullptr ? value->ToText() : std::string(fallback);
}

// A repeated name throws before anything changes, and `value` frees the new child. Adding the 50th
// member makes IndexOf build the index from the 49 existing ones, and the new position 49 is then
// entered with the hash IndexOf computed.
int TJSONObject::AddMember(std::string_view name, std::unique_ptr<TJSONData> value) {
    JsonPool::NoteChange(m_zone);
    std::size_t hash = 0; // set when the index is used, for entering the new member
    if (IndexOf(name, hash) >= 0) {
        throw DuplicateMemberError(name);
    }
    m_members.push_back(Member{PooledText(name), value.get()});
    static_cast<void>(value.release()); // m_members owns it now
    const std::size_t position = m_members.size() - 1;
    if (m_index) {
        try {
            m_index->Add(static_cast<std::uint32_t>(position), hash);
        } catch (const std::bad_alloc&) {
            m_index.reset(); // rebuilt, or replaced by a scan, on the next lookup
        }
    }
    return static_cast<int>(position);
}

int TJSONObject::AddBoolean(std::string_view name, bool value) {
    return AddMember(name, CreateJSONBoolean(value));
}

int TJSONObject::AddInteger(std::string_view name, std::int32_t value) {
    return AddMember(name, CreateJSONInteger(value));
}

// Frees the index's memory. The next lookup rebuilds it if the object still has more than
// kNameScanLimit members.
void TJSONObject::ReleaseIndex() noexcept {
    m_index.reset();
}

std::unique_ptr<TJSONData> TJSONObject::CloneShallow() const {
    return ClassOf().fromNothing();
}

// --- Registry and factory ----------------------------------------------------------------

namespace {

// `current` is the class that creation uses for this slot, and `requiredBase` is the class any
// replacement must descend from.
struct Slot {
    const TJSONClass* current;
    const TJSONClass* requiredBase;
};

// Indexed by the value of JsonValueSlot, so the order of these entries must match that
// enumeration. The table is set up on first use and starts with the built-in class in every slot.
std::array<Slot, 10>& registry() noexcept {
    static std::array<Slot, 10> slots{{
        {&kDataClass, &kDataClass},
        {&kIntegerClass, &kIntegerClass},
        {&kInt64Class, &kInt64Class},
        {&kQWordClass, &kQWordClass},
        {&kFloatClass, &kFloatClass},
        {&kStringClass, &kStringClass},
        {&kBooleanClass, &kBooleanClass},
        {&kNullClass, &kNullClass},
        {&kArrayClass, &kArrayClass},
        {&kObjectClass, &kObjectClass},
    }};
    return slots;
}

const TJSONClass& slotClass(JsonValueSlot slot) noexcept {
    return *registry()[static_cast<std::size_t>(slot)].current;
}

} // namespace

// A null class, or one outside the slot's required base, throws and leaves the slot as it was. For
// example, kFloatCustomClass is accepted for Float, but rejected for Integer, because its chain
// (custom, float, number, data) lacks TJSONIntegerNumber.
void RegisterValueClass(JsonValueSlot slot, const TJSONClass* cls) {
    Slot& entry = registry()[static_cast<std::size_t>(slot)];
    if (cls == nullptr || !cls->InheritsFrom(*entry.requiredBase)) {
        const std::string_view name = cls == nullptr ? std::string_view("Nil") : cls->name;
        throw EJSON("Cannot set instance class: " + std::string(name) + " does not descend from " +
                    std::string(entry.requiredBase->name) + ".");
    }
    entry.current = cls;
}

const TJSONClass& RegisteredValueClass(JsonValueSlot slot) noexcept {
    return slotClass(slot);
}

// Each Create function uses the factory of the class currently registered for its slot. A
// registration therefore changes what these functions make, and also what AddText, AddBoolean and
// AddInteger make.
std::unique_ptr<TJSONData> CreateJSONBoolean(bool value) {
    return slotClass(JsonValueSlot::Boolean).fromBoolean(value);
}
std::unique_ptr<TJSONData> CreateJSONInteger(std::int32_t value) {
    return slotClass(JsonValueSlot::Integer).fromInteger(value);
}
std::unique_ptr<TJSONData> CreateJSONInt64(std::int64_t value) {
    return slotClass(JsonValueSlot::Int64).fromInt64(value);
}
std::unique_ptr<TJSONData> CreateJSONQWord(std::uint64_t value) {
    return slotClass(JsonValueSlot::QWord).fromQWord(value);
}
std::unique_ptr<TJSONData> CreateJSONFloat(double value) {
    return slotClass(JsonValueSlot::Float).fromFloat(value);
}
std::unique_ptr<TJSONData> CreateJSONString(std::string_view value) {
    return slotClass(JsonValueSlot::String).fromText(value);
}
std::unique_ptr<TJSONData> CreateJSONNull() {
    return slotClass(JsonValueSlot::Null).fromNothing();
}
// The downcast relies on RegisterValueClass accepting only descendants of TJSONArray for this
// slot. Object below relies on the same for TJSONObject.
std::unique_ptr<TJSONArray> CreateJSONArray() {
    std::unique_ptr<TJSONData> value = slotClass(JsonValueSlot::Array).fromNothing();
    return std::unique_ptr<TJSONArray>(static_cast<TJSONArray*>(value.release()));
}
std::unique_ptr<TJSONObject> CreateJSONObject() {
    std::unique_ptr<TJSONData> value = slotClass(JsonValueSlot::Object).fromNothing();
    return std::unique_ptr<TJSONObject>(static_cast<TJSONObject*>(value.release()));
}

// --- Format settings ---------------------------------------------------------------------

const TFormatSettings& JsonFormatSettings() noexcept {
    // Computed once, from the C locale in effect at the first call; later locale changes are not
    // seen. The thousands separator comes from the locale when it is set, and the decimal
    // separator is always '.'.
    static const TFormatSettings settings = [] {
        TFormatSettings s;
        const std::lconv* conv = std::localeconv();
        if (conv != nullptr && conv->thousands_sep != nullptr && conv->thousands_sep[0] != '\0') {
            s.ThousandSeparator = conv->thousands_sep[0];
        }
        s.DecimalSeparator = '.';
        return s;
    }();
    return settings;
}

} // namespace qn
