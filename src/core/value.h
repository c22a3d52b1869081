#pragma once
// The one record type of the app: JSON-shaped values with reference semantics.
//
// Maps and lists are handles: copying a `Map` or `List` (or a `Value` holding one) shares the
// same container, exactly as the live ride map is shared by the recorder, the store and every
// ride event. `deep_copy()` makes an independent copy where one is wanted. Maps keep insertion
// order; replacing a key keeps its place. Whole numbers and reals stay distinct.

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace kelvaro {

class Value;
class List;
class Map;
struct ContainerAccess;

enum class Type { Null, Bool, Int, Real, Text, List, Map };

// A shared, ordered list of values.
class List {
public:
    List();
    List(std::initializer_list<Value> items);

    qsizetype size() const;
    bool empty() const { return size() == 0; }
    const Value& at(qsizetype index) const;  // null value when out of range
    Value& operator[](qsizetype index);      // precondition: 0 <= index < size()
    void append(Value value);
    void insert(qsizetype index, Value value);
    void remove_at(qsizetype index);
    void clear();
    void reserve(qsizetype count);

    std::vector<Value>::const_iterator begin() const;
    std::vector<Value>::const_iterator end() const;
    std::vector<Value>::iterator begin();
    std::vector<Value>::iterator end();

    // True when both handles name the same container.
    bool same(const List& other) const { return d_ == other.d_; }
    List deep_copy() const;
    bool operator==(const List& other) const;
    const void* identity() const { return d_.get(); }

    struct Data;

private:
    friend struct ContainerAccess;
    explicit List(std::shared_ptr<Data> d) : d_(std::move(d)) {}
    std::shared_ptr<Data> d_;
};

// A shared map from text keys to values that keeps insertion order.
class Map {
public:
    using Entry = std::pair<QString, Value>;

    Map();
    Map(std::initializer_list<Entry> entries);

    qsizetype size() const;
    bool empty() const { return size() == 0; }
    bool contains(QStringView key) const;
    // The value under `key`, or `fallback` when the key is missing.
    Value value(QStringView key) const;
    const Value* find(QStringView key) const;
    Value* find(QStringView key);
    // Replaces in place when the key exists, else appends.
    void insert(const QString& key, Value value);
    bool remove(QStringView key);
    void clear();
    // Counts as a change, for code that wants the map written afresh at the next save.
    void note_changed();
    QStringList keys() const;

    // Typed readers: the stored value when it has the wanted type, else the fallback.
    QString text(QStringView key, const QString& fallback = {}) const;
    qint64 integer(QStringView key, qint64 fallback = 0) const;
    double real(QStringView key, double fallback = 0.0) const;  // whole numbers count as reals
    bool boolean(QStringView key, bool fallback = false) const;
    List list(QStringView key) const;  // the stored list, or a new empty one
    Map map(QStringView key) const;    // the stored map, or a new empty one

    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;
    std::vector<Entry>::iterator begin();
    std::vector<Entry>::iterator end();

    bool same(const Map& other) const { return d_ == other.d_; }
    Map deep_copy() const;
    bool operator==(const Map& other) const;
    const void* identity() const { return d_.get(); }

    struct Data;

private:
    friend struct ContainerAccess;
    explicit Map(std::shared_ptr<Data> d) : d_(std::move(d)) {}
    std::shared_ptr<Data> d_;
};

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    template <typename I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
        Value(I i)
        : v_(qint64(i)) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(QString::fromUtf8(s)) {}
    Value(const QString& s) : v_(s) {}
    Value(QString&& s) : v_(std::move(s)) {}
    Value(QLatin1StringView s) : v_(QString(s)) {}
    Value(List l) : v_(std::move(l)) {}
    Value(Map m) : v_(std::move(m)) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool is_null() const { return type() == Type::Null; }
    bool is_bool() const { return type() == Type::Bool; }
    bool is_int() const { return type() == Type::Int; }
    bool is_real() const { return type() == Type::Real; }
    bool is_number() const { return is_int() || is_real(); }
    bool is_text() const { return type() == Type::Text; }
    bool is_list() const { return type() == Type::List; }
    bool is_map() const { return type() == Type::Map; }

    // Strict readers: the value when it has that type, else the fallback.
    bool to_bool(bool fallback = false) const;
    qint64 to_int(qint64 fallback = 0) const;
    double to_real(double fallback = 0.0) const;  // whole numbers count as reals
    QString to_text(const QString& fallback = {}) const;
    List to_list() const;  // the held list, or a new empty one
    Map to_map() const;    // the held map, or a new empty one

    // The value "taken as text": text as it is, numbers in decimal, booleans as
    // "true"/"false", null as "", containers as their compact JSON.
    QString as_text() const;

    const QString* text_ptr() const { return std::get_if<QString>(&v_); }
    // The held scalar of exactly that type, or nullptr; for readers that switch on type().
    const bool* bool_ptr() const { return std::get_if<bool>(&v_); }
    const qint64* int_ptr() const { return std::get_if<qint64>(&v_); }
    const double* real_ptr() const { return std::get_if<double>(&v_); }
    const List* list_ptr() const { return std::get_if<List>(&v_); }
    const Map* map_ptr() const { return std::get_if<Map>(&v_); }
    List* list_ptr() { return std::get_if<List>(&v_); }
    Map* map_ptr() { return std::get_if<Map>(&v_); }

    Value deep_copy() const;
    // Deep equality; a whole number never equals a real.
    bool operator==(const Value& other) const;

private:
    std::variant<std::monostate, bool, qint64, double, QString, List, Map> v_;
};

// A point in the record type's history of changes: every container changed after it was taken
// reports a later change.
quint64 take_change_stamp();

// Whether `list` is as it was at `stamp`: the same items, and none of its lists or maps changed
// within (one level down; a list held as text and not read since is as it was read).
bool unchanged_since(const List& list, quint64 stamp);
// Whether no list or map in `list` (one level down) changed since `stamp`; the list itself may.
bool items_unchanged_since(const List& list, quint64 stamp);
// Whether `list` changed since `stamp` at most by items appended after its first `count`, those
// being as they were (one level down).
bool only_appended_since(const List& list, quint64 stamp, qsizetype count);

}  // namespace kelvaro
