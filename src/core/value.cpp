#include "core/value.h"

#include "core/json.h"

namespace kelvaro {

namespace {
const Value& null_value() {
    static const Value null;
    return null;
}
// Small maps are searched linearly; a hash index pays off only for large ones
// (the store's "rides" can hold thousands of entries).
constexpr qsizetype kIndexThreshold = 16;
}  // namespace

// ---- List ----

List::List() : d_(std::make_shared<std::vector<Value>>()) {}
List::List(std::initializer_list<Value> items) : d_(std::make_shared<std::vector<Value>>(items)) {}

qsizetype List::size() const {
    return qsizetype(d_->size());
}
const Value& List::at(qsizetype index) const {
    if (index < 0 || index >= size()) return null_value();
    return (*d_)[size_t(index)];
}
Value& List::operator[](qsizetype index) {
    return (*d_)[size_t(index)];
}
void List::append(Value value) {
    d_->push_back(std::move(value));
}
void List::insert(qsizetype index, Value value) {
    index = std::clamp<qsizetype>(index, 0, size());
    d_->insert(d_->begin() + index, std::move(value));
}
void List::remove_at(qsizetype index) {
    if (index >= 0 && index < size()) d_->erase(d_->begin() + index);
}
void List::clear() {
    d_->clear();
}
void List::reserve(qsizetype count) {
    d_->reserve(size_t(count));
}
std::vector<Value>::const_iterator List::begin() const {
    return d_->cbegin();
}
std::vector<Value>::const_iterator List::end() const {
    return d_->cend();
}
std::vector<Value>::iterator List::begin() {
    return d_->begin();
}
std::vector<Value>::iterator List::end() {
    return d_->end();
}

List List::deep_copy() const {
    List copy;
    copy.d_->reserve(d_->size());
    for (const Value& item : *d_) copy.d_->push_back(item.deep_copy());
    return copy;
}
bool List::operator==(const List& other) const {
    return same(other) || *d_ == *other.d_;
}

// ---- Map ----

struct Map::Data {
    std::vector<Entry> entries;
    QHash<QString, qsizetype> index;  // built once the map is large

    qsizetype position(QStringView key) const {
        if (!index.isEmpty()) {
            auto it = index.constFind(key.toString());
            return it == index.cend() ? -1 : it.value();
        }
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].first == key) return qsizetype(i);
        return -1;
    }
    void rebuild_index() {
        index.clear();
        if (qsizetype(entries.size()) < kIndexThreshold) return;
        index.reserve(qsizetype(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) index.insert(entries[i].first, qsizetype(i));
    }
};

Map::Map() : d_(std::make_shared<Data>()) {}
Map::Map(std::initializer_list<Entry> entries) : Map() {
    for (const Entry& e : entries) insert(e.first, e.second);
}

qsizetype Map::size() const {
    return qsizetype(d_->entries.size());
}
bool Map::contains(QStringView key) const {
    return d_->position(key) >= 0;
}
const Value* Map::find(QStringView key) const {
    qsizetype at = d_->position(key);
    return at < 0 ? nullptr : &d_->entries[size_t(at)].second;
}
Value* Map::find(QStringView key) {
    qsizetype at = d_->position(key);
    return at < 0 ? nullptr : &d_->entries[size_t(at)].second;
}
Value Map::value(QStringView key) const {
    const Value* found = find(key);
    return found ? *found : Value();
}
void Map::insert(const QString& key, Value value) {
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    d_->entries.emplace_back(key, std::move(value));
    const qsizetype count = size();
    if (!d_->index.isEmpty())
        d_->index.insert(key, count - 1);
    else if (count == kIndexThreshold)
        d_->rebuild_index();
}
bool Map::remove(QStringView key) {
    qsizetype at = d_->position(key);
    if (at < 0) return false;
    d_->entries.erase(d_->entries.begin() + at);
    d_->rebuild_index();
    return true;
}
void Map::clear() {
    d_->entries.clear();
    d_->index.clear();
}
QStringList Map::keys() const {
    QStringList out;
    out.reserve(size());
    for (const Entry& e : d_->entries) out.append(e.first);
    return out;
}

QString Map::text(QStringView key, const QString& fallback) const {
    const Value* v = find(key);
    return v ? v->to_text(fallback) : fallback;
}
qint64 Map::integer(QStringView key, qint64 fallback) const {
    const Value* v = find(key);
    return v ? v->to_int(fallback) : fallback;
}
double Map::real(QStringView key, double fallback) const {
    const Value* v = find(key);
    return v ? v->to_real(fallback) : fallback;
}
bool Map::boolean(QStringView key, bool fallback) const {
    const Value* v = find(key);
    return v ? v->to_bool(fallback) : fallback;
}
List Map::list(QStringView key) const {
    const Value* v = find(key);
    return v ? v->to_list() : List();
}
Map Map::map(QStringView key) const {
    const Value* v = find(key);
    return v ? v->to_map() : Map();
}

std::vector<Map::Entry>::const_iterator Map::begin() const {
    return d_->entries.cbegin();
}
std::vector<Map::Entry>::const_iterator Map::end() const {
    return d_->entries.cend();
}
std::vector<Map::Entry>::iterator Map::begin() {
    return d_->entries.begin();
}
std::vector<Map::Entry>::iterator Map::end() {
    return d_->entries.end();
}

Map Map::deep_copy() const {
    Map copy;
    copy.d_->entries.reserve(d_->entries.size());
    for (const Entry& e : d_->entries) copy.d_->entries.emplace_back(e.first, e.second.deep_copy());
    copy.d_->rebuild_index();
    return copy;
}
bool Map::operator==(const Map& other) const {
    return same(other) || d_->entries == other.d_->entries;
}

// ---- Value ----

bool Value::to_bool(bool fallback) const {
    const bool* b = std::get_if<bool>(&v_);
    return b ? *b : fallback;
}
qint64 Value::to_int(qint64 fallback) const {
    const qint64* i = std::get_if<qint64>(&v_);
    return i ? *i : fallback;
}
double Value::to_real(double fallback) const {
    if (const double* d = std::get_if<double>(&v_)) return *d;
    if (const qint64* i = std::get_if<qint64>(&v_)) return double(*i);
    return fallback;
}
QString Value::to_text(const QString& fallback) const {
    const QString* s = std::get_if<QString>(&v_);
    return s ? *s : fallback;
}
List Value::to_list() const {
    const List* l = std::get_if<List>(&v_);
    return l ? *l : List();
}
Map Value::to_map() const {
    const Map* m = std::get_if<Map>(&v_);
    return m ? *m : Map();
}

QString Value::as_text() const {
    switch (type()) {
        case Type::Null:
            return QString();
        case Type::Text:
            return std::get<QString>(v_);
        default:
            return QString::fromUtf8(to_json(*this));
    }
}

Value Value::deep_copy() const {
    if (const List* l = std::get_if<List>(&v_)) return Value(l->deep_copy());
    if (const Map* m = std::get_if<Map>(&v_)) return Value(m->deep_copy());
    return *this;
}

bool Value::operator==(const Value& other) const {
    return v_ == other.v_;
}

}  // namespace kelvaro
