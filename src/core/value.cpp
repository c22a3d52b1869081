/*
 * Holds the JSON-shaped values together with the record of what changed in them. A list or map may
 * start as lazy text; building it parses the text, stamps it and links each inner container to the
 * one that holds it. Methods that hand out or make changes mark their container first, and
 * report_change carries news of a change up the links, after which a built container no longer
 * stands for its text. deep_copy shares the text of whatever is unchanged. Items may be read only
 * once built, hence the Data::ensure calls ahead of them.
 */
#include "core/value.h"

#include <optional>

#include "core/container_data.h"
#include "core/json.h"

namespace kelvaro {

namespace {
// One shared null, so that List::at can return a reference even when the index is out of range.
const Value& null_value() {
    static const Value null;
    return null;
}
// Small maps are searched linearly; a hash index pays off only for large ones
// (the store's "rides" can hold thousands of entries).
constexpr qsizetype kIndexThreshold = 16;
}  // namespace

// ---- shared state ----

quint64 take_change_stamp() {
    // Returns the clock's value before the step, so no two calls get the same stamp. Relaxed order
    // is enough for a counter, but it orders no other memory between threads.
    return detail::change_clock.fetch_add(1, std::memory_order_relaxed);
}

namespace {

bool items_unchanged_within(const List::Data& d, quint64 stamp, size_t count) {
    // No item has been built yet, so none can have changed.
    if (d.lazy) return true;
    count = std::min(count, d.items.size());
    for (size_t i = 0; i < count; ++i) {
        const ContainerState* item = container_state(d.items[i]);
        // Scalars have no state and are passed over; replacing one shows only in the list's own
        // stamps.
        if (item && item->changed_since(stamp)) return false;
    }
    return true;
}

}  // namespace

bool unchanged_since(const List& list, quint64 stamp) {
    const List::Data& d = ContainerAccess::data(list);
    return d.changed <= stamp && items_unchanged_within(d, stamp, d.items.size());
}

bool items_unchanged_since(const List& list, quint64 stamp) {
    const List::Data& d = ContainerAccess::data(list);
    return items_unchanged_within(d, stamp, d.items.size());
}

bool only_appended_since(const List& list, quint64 stamp, qsizetype count) {
    const List::Data& d = ContainerAccess::data(list);
    // append() calls mark() while edits in place call mark_rewritten(), which is what tells the
    // two apart. With 3 items at the stamp and 2 appended since, only the first 3 are examined.
    return d.rewritten <= stamp && count >= 0 && items_unchanged_within(d, stamp, size_t(count));
}

// The pointer is borrowed: it holds good only while some handle keeps the container alive. Scalars
// give null.
ContainerState* container_state(const Value& value) {
    if (const List* l = value.list_ptr()) return &ContainerAccess::data(*l);
    if (const Map* m = value.map_ptr()) return &ContainerAccess::data(*m);
    return nullptr;
}

std::shared_ptr<ContainerState> container_handle(const Value& value) {
    if (const List* l = value.list_ptr()) return ContainerAccess::handle(*l);
    if (const Map* m = value.map_ptr()) return ContainerAccess::handle(*m);
    return nullptr;
}

namespace {

bool same_container(const std::weak_ptr<ContainerState>& link,
                    const std::shared_ptr<ContainerState>& container) {
    // Compares ownership, not addresses, so it needs no lock and an expired link never matches a
    // live container.
    return !link.owner_before(container) && !container.owner_before(link);
}

// Tells `container` of a change in `child`; true when the containers above it must hear of it
// too.
bool tell_of_change(ContainerState& container, const ContainerState* child, quint64 when) {
    // Must be read before `below` is raised. A container already changed since `seen` has passed
    // the news up before, so the walk can stop there: with `seen` at 5, a change at 8 goes on up
    // and one at 9 does not.
    const bool first_since_seen = !container.changed_since(container.seen);
    container.below = std::max(container.below, when);
    // The cache hears of every change, also when the containers above need not.
    if (container.cache) container.cache->note_change_within(child);
    return first_since_seen && container.linked;
}

}  // namespace

// Records `container` as a holder of this one. The first holder sits in `parent`, and the vector
// is made only when a second live one appears. Links are weak, so a child never keeps its holders
// alive.
void ContainerState::link_to(const std::shared_ptr<ContainerState>& container) {
    if (!linked) {
        parent = container;
        linked = true;
        return;
    }
    if (same_container(parent, container)) return;
    if (parent.expired()) {
        parent = container;
        return;
    }
    // Held in more than one place: every one of them must hear of changes.
    if (!more_parents)
        more_parents = std::make_unique<std::vector<std::weak_ptr<ContainerState>>>();
    // Dropping dead links here keeps the vector from growing as holders come and go.
    std::erase_if(*more_parents, [](const auto& link) { return link.expired(); });
    for (const auto& link : *more_parents)
        if (same_container(link, container)) return;
    more_parents->push_back(container);
}

// Walks up through every holder without recursion: it follows `parent` directly and keeps the
// other holders that must pass the news on in `branches`. The container's own stamps are not
// touched here.
void ContainerState::report_change(quint64 when) {
    std::vector<std::shared_ptr<ContainerState>> branches;
    std::shared_ptr<ContainerState> held;
    ContainerState* at = this;
    for (;;) {
        if (at->more_parents) {
            for (const auto& link : *at->more_parents)
                if (std::shared_ptr<ContainerState> p = link.lock();
                    p && tell_of_change(*p, at, when))
                    branches.push_back(std::move(p));
        }
        std::shared_ptr<ContainerState> next = at->parent.lock();
        // This path ends at the top or where the news is already known; the walk then resumes from
        // a waiting branch, or finishes when none is left.
        if (!next || !tell_of_change(*next, at, when)) {
            if (branches.empty()) return;
            next = std::move(branches.back());
            branches.pop_back();
        }
        // `at` is a bare pointer, so `held` must own the container while its links are read.
        held = std::move(next);
        at = held.get();
    }
}

void link_within(const Value& value, quint64 stamp) {
    // Copies of a Value share their container, so the stack holds handles, not copies of the data.
    std::vector<Value> stack{value};
    while (!stack.empty()) {
        const Value container = std::move(stack.back());
        stack.pop_back();
        const std::shared_ptr<ContainerState> state = container_handle(container);
        // A lazy container has no items to link yet; build_from_text calls this again once it has.
        if (!state || state->lazy) continue;
        auto link = [&](const Value& child) {
            ContainerState* inner = container_state(child);
            if (!inner) return;
            inner->link_to(state);
            // Never lowered, as a container held in several places may already carry a later
            // stamp.
            inner->seen = std::max(inner->seen, stamp);
            stack.push_back(child);
        };
        if (const List* l = container.list_ptr()) {
            for (const Value& item : ContainerAccess::data(*l).items) link(item);
        } else {
            for (const Map::Entry& e : ContainerAccess::data(*container.map_ptr()).entries)
                link(e.second);
        }
    }
}

// A built container still equals its text when nothing in it changed since it was read.
const SourceText* current_source(const Value& value) {
    const ContainerState* state = container_state(value);
    if (!state || !state->source) return nullptr;
    // Lazy text needs no stamp check, since nothing has been built from it that could differ.
    if (state->lazy || !state->changed_since(state->source->stamp)) return state->source.get();
    return nullptr;
}

namespace {

template <typename DataT>
void build_from_text(DataT& d, const std::shared_ptr<ContainerState>& self, bool is_map) {
    Value built = parse_span(d.source->readable());
    // Must be cleared before link_within runs, which skips lazy containers and would leave the new
    // items unlinked.
    d.lazy = false;
    // Text that validated when the file was read cannot fail now; should it, the text is kept
    // and written back as it stands rather than lost.
    if (built.is_null()) {
        d.source->form = SpanForm::Opaque;
        detail::unreadable_texts.fetch_add(1, std::memory_order_relaxed);
    }
    if constexpr (std::is_same_v<DataT, Map::Data>) {
        if (const Map* m = built.map_ptr(); m && is_map) {
            // Only the entries are moved over, so the index has to be made anew for them.
            d.entries = std::move(ContainerAccess::data(*m).entries);
            d.rebuild_index();
        }
    } else {
        if (const List* l = built.list_ptr(); l && !is_map)
            d.items = std::move(ContainerAccess::data(*l).items);
    }
    // Taken after building, so that the new items count as unchanged since it.
    d.source->stamp = take_change_stamp();
    // With `seen` at the same stamp, the first change after building counts as news and is passed
    // on to the holders.
    d.seen = std::max(d.seen, d.source->stamp);
    // From now on a change within reaches this container, which then stops standing for its text.
    if constexpr (std::is_same_v<DataT, Map::Data>)
        link_within(Value(ContainerAccess::map(std::static_pointer_cast<Map::Data>(self))),
                    d.source->stamp);
    else
        link_within(Value(ContainerAccess::list(std::static_pointer_cast<List::Data>(self))),
                    d.source->stamp);
}

}  // namespace

Value lazy_container(bool is_map, JsonSpan span, SpanForm form) {
    SourceText source;
    source.span = std::move(span);
    source.form = form;
    return lazy_container(is_map, source);
}

Value lazy_container(bool is_map, const SourceText& text) {
    auto source = std::make_unique<SourceText>(text);
    // The copied source may carry the stamp of the container it came from; this one gets its own
    // when it is built.
    source->stamp = 0;
    if (is_map) {
        auto d = std::make_shared<Map::Data>();
        d->lazy = true;
        d->source = std::move(source);
        return Value(ContainerAccess::map(std::move(d)));
    }
    auto d = std::make_shared<List::Data>();
    d->lazy = true;
    d->source = std::move(source);
    return Value(ContainerAccess::list(std::move(d)));
}

// `self` must own this same object, as it is cast back to Data to make the links.
void List::Data::build(const std::shared_ptr<ContainerState>& self) {
    build_from_text(*this, self, false);
}

void Map::Data::build(const std::shared_ptr<ContainerState>& self) {
    build_from_text(*this, self, true);
}

// A copy of a container that still equals its text can share the text instead of its items.
template <typename Handle>
std::optional<Value> copy_of_source(const Handle& handle) {
    // The source is borrowed from the container, which `handle` keeps alive after the temporary
    // Value is gone.
    const SourceText* source = current_source(Value(handle));
    if (!source) return std::nullopt;
    // The copy gets a state of its own, so changing it leaves the original alone.
    return lazy_container(std::is_same_v<Handle, Map>, *source);
}

// ---- List ----

List::List() : d_(std::make_shared<Data>()) {}
List::List(std::initializer_list<Value> items) : d_(std::make_shared<Data>()) {
    d_->items = items;
}

qsizetype List::size() const {
    Data::ensure(d_);
    return qsizetype(d_->items.size());
}
const Value& List::at(qsizetype index) const {
    if (index < 0 || index >= size()) return null_value();
    return d_->items[size_t(index)];
}
// Marks the change when the reference is handed out, not when it is written to. A write through a
// reference kept past a later stamp is not recorded, so take a fresh one for each edit.
Value& List::operator[](qsizetype index) {
    Data::ensure(d_);
    d_->mark_rewritten();
    return d_->items[size_t(index)];
}
// `value` is a separate object, so appending one of the list's own items survives the vector's
// growth.
void List::append(Value value) {
    Data::ensure(d_);
    d_->mark();
    d_->items.push_back(std::move(value));
}
void List::insert(qsizetype index, Value value) {
    // An index outside the list is moved to the nearest end: with 3 items, 9 becomes 3 and the
    // insert counts as an append.
    index = std::clamp<qsizetype>(index, 0, size());
    if (index == size())
        d_->mark();
    else
        d_->mark_rewritten();
    d_->items.insert(d_->items.begin() + index, std::move(value));
}
void List::remove_at(qsizetype index) {
    if (index < 0 || index >= size()) return;
    d_->mark_rewritten();
    d_->items.erase(d_->items.begin() + index);
}
void List::clear() {
    Data::ensure(d_);
    d_->mark_rewritten();
    d_->items.clear();
}
// Changes capacity only, so it leaves no mark.
void List::reserve(qsizetype count) {
    Data::ensure(d_);
    d_->items.reserve(size_t(count));
}
std::vector<Value>::const_iterator List::begin() const {
    Data::ensure(d_);
    return d_->items.cbegin();
}
std::vector<Value>::const_iterator List::end() const {
    Data::ensure(d_);
    return d_->items.cend();
}
// Marks the list as rewritten even if the caller only reads. A range-for over a non-const List
// does this too; loop over a const reference to avoid it.
std::vector<Value>::iterator List::begin() {
    Data::ensure(d_);
    d_->mark_rewritten();
    return d_->items.begin();
}
std::vector<Value>::iterator List::end() {
    Data::ensure(d_);
    d_->mark_rewritten();
    return d_->items.end();
}

List List::deep_copy() const {
    if (std::optional<Value> shared = copy_of_source(*this)) return *shared->list_ptr();
    List copy;
    // No ensure is needed: a lazy list has its source and has already returned above.
    copy.d_->items.reserve(d_->items.size());
    // An inner container that is unchanged still shares its text, even when this list cannot.
    for (const Value& item : d_->items) copy.d_->items.push_back(item.deep_copy());
    return copy;
}
bool List::operator==(const List& other) const {
    if (same(other)) return true;
    Data::ensure(d_);
    Data::ensure(other.d_);
    return d_->items == other.d_->items;
}

// ---- Map ----

qsizetype Map::Data::position(QStringView key) const {
    // An empty index means a small map, not a missing key, so the search falls through to the
    // scan.
    if (!index.isEmpty()) {
        auto it = index.constFind(key.toString());
        return it == index.cend() ? -1 : it.value();
    }
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].first == key) return qsizetype(i);
    return -1;
}

void Map::Data::rebuild_index() {
    index.clear();
    // Below 16 entries the index stays empty, which position() takes as the sign to scan.
    if (qsizetype(entries.size()) < kIndexThreshold) return;
    index.reserve(qsizetype(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) index.insert(entries[i].first, qsizetype(i));
}

Map::Map() : d_(std::make_shared<Data>()) {}
Map::Map(std::initializer_list<Entry> entries) : Map() {
    // Going through insert() settles repeated keys: a=1, b=2, a=3 gives a=3, b=2.
    for (const Entry& e : entries) insert(e.first, e.second);
}

qsizetype Map::size() const {
    Data::ensure(d_);
    return qsizetype(d_->entries.size());
}
bool Map::contains(QStringView key) const {
    Data::ensure(d_);
    return d_->position(key) >= 0;
}
const Value* Map::find(QStringView key) const {
    Data::ensure(d_);
    qsizetype at = d_->position(key);
    return at < 0 ? nullptr : &d_->entries[size_t(at)].second;
}
Value* Map::find(QStringView key) {
    Data::ensure(d_);
    qsizetype at = d_->position(key);
    if (at < 0) return nullptr;
    // Marked as changed on lookup, whether or not the caller writes. The pointer lasts only until
    // entries are added or removed.
    d_->mark_entry(at);
    return &d_->entries[size_t(at)].second;
}
Value Map::value(QStringView key) const {
    // as_const picks the find() that leaves no mark, so reading does not cost the map its source
    // text.
    const Value* found = std::as_const(*this).find(key);
    return found ? *found : Value();
}
void Map::insert(const QString& key, Value value) {
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    // Marks the position the new entry is about to take, one past the present last.
    d_->mark_entry(qsizetype(d_->entries.size()));
    d_->entries.emplace_back(key, std::move(value));
    const qsizetype count = qsizetype(d_->entries.size());
    if (!d_->index.isEmpty())
        d_->index.insert(key, count - 1);
    else if (count == kIndexThreshold)
        d_->rebuild_index();
}
bool Map::remove(QStringView key) {
    Data::ensure(d_);
    qsizetype at = d_->position(key);
    if (at < 0) return false;
    d_->mark();
    d_->entries.erase(d_->entries.begin() + at);
    // Erasing shifts every later entry down by one, so the positions in the index no longer hold.
    d_->rebuild_index();
    return true;
}
void Map::clear() {
    Data::ensure(d_);
    d_->mark();
    d_->entries.clear();
    d_->index.clear();
}
void Map::note_changed() {
    Data::ensure(d_);
    d_->mark();
}
QStringList Map::keys() const {
    Data::ensure(d_);
    QStringList out;
    out.reserve(qsizetype(d_->entries.size()));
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
    // The handle shares the stored list, so edits reach the map. The empty fallback is not stored,
    // and edits to it stay outside.
    return v ? v->to_list() : List();
}
Map Map::map(QStringView key) const {
    const Value* v = find(key);
    return v ? v->to_map() : Map();
}

std::vector<Map::Entry>::const_iterator Map::begin() const {
    Data::ensure(d_);
    return d_->entries.cbegin();
}
std::vector<Map::Entry>::const_iterator Map::end() const {
    Data::ensure(d_);
    return d_->entries.cend();
}
std::vector<Map::Entry>::iterator Map::begin() {
    Data::ensure(d_);
    d_->mark();
    return d_->entries.begin();
}
std::vector<Map::Entry>::iterator Map::end() {
    Data::ensure(d_);
    d_->mark();
    return d_->entries.end();
}

Map Map::deep_copy() const {
    if (std::optional<Value> shared = copy_of_source(*this)) return *shared->map_ptr();
    Map copy;
    copy.d_->entries.reserve(d_->entries.size());
    for (const Entry& e : d_->entries) copy.d_->entries.emplace_back(e.first, e.second.deep_copy());
    // Entries were added directly, as their keys need no lookup, so the index is built once at the
    // end.
    copy.d_->rebuild_index();
    return copy;
}
bool Map::operator==(const Map& other) const {
    if (same(other)) return true;
    Data::ensure(d_);
    Data::ensure(other.d_);
    // Entries are compared in order, so maps with the same pairs inserted in a different order are
    // unequal.
    return d_->entries == other.d_->entries;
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
    // Whole numbers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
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
    // Scalars hold no shared container, so a plain copy is already independent.
    return *this;
}

bool Value::operator==(const Value& other) const {
    return v_ == other.v_;
}

}  // namespace kelvaro
