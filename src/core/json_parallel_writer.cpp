// to_json of a large document on several cores. The calling thread writes the document's frame
// and cuts its large lists and maps into runs of items; worker threads write the runs into
// buffers of their own, and then copy them into the result, which spreads its first-touch
// page faults too.
//
// Workers only read. Whatever writing a container may change (building it from its text,
// noting whether that text is the writer's own) is left to the calling thread, which writes
// those containers once the workers are done. Nothing else changes the records meanwhile: the
// caller is waiting for its result, and records are shared between threads only when no one
// changes them.

#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/container_data.h"
#include "core/json.h"
#include "core/json_writer.h"

namespace kelvaro {

namespace {

// A container is cut when it has at least this many items and about this many values in all:
// a few milliseconds of writing, well above the cost of starting the threads.
constexpr size_t kMinItemsToCut = 16;
constexpr size_t kMinValuesToCut = size_t(1) << 16;
// How far one item is counted when estimating a container's size: far enough to tell that
// kMinItemsToCut such items make a container worth cutting.
constexpr size_t kSampleBudget = kMinValuesToCut / kMinItemsToCut;
constexpr int kSampleDepth = 32;
// Runs per thread, so that uneven items still share out evenly.
constexpr size_t kRunsPerThread = 4;
constexpr int kMaxThreads = 8;

int writer_threads() {
    // Qt counts the cores the process may run on (its CPU affinity), not all the machine's.
    static const int threads = std::clamp(QThread::idealThreadCount(), 1, kMaxThreads);
    return threads;
}

// Values in `value`, counted up to about `budget` and `depth` levels down. A container not
// built yet or held as text counts as one: it is written as its text, or on the calling thread.
size_t count_values(const Value& value, size_t budget, int depth) {
    const ContainerState* state = container_state(value);
    if (!state || state->lazy || state->source || depth == 0) return 1;
    size_t total = 1;
    // Checked before each item: a budget already spent must not wrap round to an unbounded one.
    const auto add = [&](const Value& item) {
        if (total >= budget) return false;
        total += count_values(item, budget - total, depth - 1);
        return true;
    };
    if (const Map* map = value.map_ptr()) {
        const auto& entries = ContainerAccess::data(*map).entries;
        total += entries.size();  // the keys
        for (const Map::Entry& entry : entries)
            if (!add(entry.second)) break;
    } else {
        for (const Value& item : ContainerAccess::data(*value.list_ptr()).items)
            if (!add(item)) break;
    }
    return total;
}

ItemRun all_items(const Value& container) {
    if (const Map* map = container.map_ptr()) {
        Map::Data::ensure(ContainerAccess::handle(*map));
        const auto& entries = ContainerAccess::data(*map).entries;
        return {nullptr, entries.data(), entries.size()};
    }
    const List& list = *container.list_ptr();
    List::Data::ensure(ContainerAccess::handle(list));
    const auto& items = ContainerAccess::data(list).items;
    return {items.data(), nullptr, items.size()};
}

const Value& item_at(const ItemRun& run, size_t index) {
    return run.entries ? run.entries[index].second : run.items[index];
}

ItemRun sub_run(const ItemRun& run, size_t from, size_t to) {
    if (run.entries) return {nullptr, run.entries + from, to - from};
    return {run.items + from, nullptr, to - from};
}

// A run of items written on a worker, with the containers it left for the calling thread.
struct WorkerRun {
    ItemRun items;
    QByteArray text;
    std::vector<LeftContainer> left;
    std::vector<std::string> left_text;
    size_t at = 0;  // where it goes in the result

    size_t size() const {
        size_t total = size_t(text.size());
        for (const std::string& part : left_text) total += part.size();
        return total;
    }
    void copy_to(char* out) const {
        size_t from = 0;
        for (size_t i = 0; i < left.size(); ++i) {
            out = std::copy_n(text.constData() + from, left[i].offset - from, out);
            out = std::copy_n(left_text[i].data(), left_text[i].size(), out);
            from = left[i].offset;
        }
        std::copy_n(text.constData() + from, size_t(text.size()) - from, out);
    }
};

// Where the runs of a cut container belong in the calling thread's text.
struct Cut {
    size_t offset = 0;
    size_t first_run = 0;
    size_t end_run = 0;
};

class Cutter final : public ContainerCutter {
public:
    explicit Cutter(int threads) : threads_(size_t(threads)) {}

    bool cut(const Value& container, size_t offset) override {
        const ItemRun all = all_items(container);
        if (all.count < kMinItemsToCut || estimated_values(all) < kMinValuesToCut) return false;
        const size_t pieces = std::min(all.count, threads_ * kRunsPerThread);
        const size_t first = runs.size();
        for (size_t i = 0; i < pieces; ++i) {
            runs.emplace_back();
            runs.back().items = sub_run(all, all.count * i / pieces, all.count * (i + 1) / pieces);
        }
        cuts.push_back({offset, first, runs.size()});
        return true;
    }

    std::vector<WorkerRun> runs;
    std::vector<Cut> cuts;

private:
    // From the first, middle and last item.
    static size_t estimated_values(const ItemRun& all) {
        const size_t sampled =
            count_values(item_at(all, 0), kSampleBudget, kSampleDepth) +
            count_values(item_at(all, all.count / 2), kSampleBudget, kSampleDepth) +
            count_values(item_at(all, all.count - 1), kSampleBudget, kSampleDepth);
        return sampled * all.count / 3;
    }

    size_t threads_;
};

// Calls `work(thread)` on `count` threads, the calling one included; fewer if threads cannot
// be started, so `work` must share out what it does by itself.
template <typename Work>
void on_threads(int count, const Work& work) {
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(count));
    for (int t = 1; t < count; ++t) {
        try {
            helpers.emplace_back([&work, t] { work(t); });
        } catch (const std::system_error&) {
            break;
        }
    }
    work(0);
    for (std::thread& helper : helpers) helper.join();
}

// A piece of the calling thread's text, or a separator, and where it goes in the result.
struct FramePiece {
    const char* data = nullptr;
    size_t size = 0;
    size_t at = 0;
};

// The pieces of the result in order; fills each run's place. Returns the result's size.
size_t lay_out(const QByteArray& frame, const std::vector<Cut>& cuts, std::vector<WorkerRun>& runs,
               std::vector<FramePiece>& pieces) {
    size_t at = 0;
    size_t from = 0;
    const auto add = [&](const char* data, size_t size) {
        pieces.push_back({data, size, at});
        at += size;
    };
    for (const Cut& cut : cuts) {
        add(frame.constData() + from, cut.offset - from);
        from = cut.offset;
        for (size_t r = cut.first_run; r < cut.end_run; ++r) {
            if (r != cut.first_run) add(",", 1);
            runs[r].at = at;
            at += runs[r].size();
        }
    }
    add(frame.constData() + from, size_t(frame.size()) - from);
    return at;
}

}  // namespace

QByteArray to_json(const Value& value) {
    return write_json_on_threads(value, writer_threads());
}

QByteArray write_json_on_threads(const Value& value, int threads, size_t* run_count) {
    QByteArray frame;
    if (run_count) *run_count = 0;
    if (threads < 2) {
        JsonWriter(frame).write(value);
        return frame;
    }
    Cutter cutter(threads);
    {
        JsonWriter writer(frame);
        writer.cut_containers(&cutter);
        writer.write(value);
    }
    if (run_count) *run_count = cutter.runs.size();
    if (cutter.runs.empty()) return frame;

    std::vector<WorkerRun>& runs = cutter.runs;
    std::atomic<size_t> next_run{0};
    on_threads(threads, [&](int) {
        for (size_t r; (r = next_run.fetch_add(1, std::memory_order_relaxed)) < runs.size();) {
            JsonWriter writer(runs[r].text);
            writer.keep_slack();
            writer.leave_held_containers(&runs[r].left);
            writer.write_run(runs[r].items);
        }
    });
    for (WorkerRun& run : runs) {
        for (const LeftContainer& left : run.left) {
            run.left_text.emplace_back();
            append_json(*left.value, run.left_text.back());
        }
    }

    std::vector<FramePiece> pieces;
    QByteArray out(qsizetype(lay_out(frame, cutter.cuts, runs, pieces)), Qt::Uninitialized);
    char* result = out.data();
    // Each run is copied, and its buffer freed, by one thread; the frame's pieces in one more turn.
    std::atomic<size_t> next_copy{0};
    on_threads(threads, [&](int) {
        for (size_t r; (r = next_copy.fetch_add(1, std::memory_order_relaxed)) <= runs.size();) {
            if (r == runs.size()) {
                for (const FramePiece& piece : pieces)
                    std::memcpy(result + piece.at, piece.data, piece.size);
                continue;
            }
            runs[r].copy_to(result + runs[r].at);
            runs[r].text = QByteArray();
        }
    });
    return out;
}

}  // namespace kelvaro
