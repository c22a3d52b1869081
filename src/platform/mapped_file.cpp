// Mapped files and the SIGBUS handler that turns a page the file no longer holds into zeros.
#include "platform/mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace kelvaro {

namespace {

// The mapped ranges the handler may mend; a slot is free while `begin` is 0, claimed while 1.
struct Slot {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> cut{false};
};
std::array<Slot, 32> slots;
std::uintptr_t page_size = 4096;
struct sigaction previous_action {};

// Hands a fault that is none of ours to whatever handled SIGBUS before.
void pass_on(int signal, siginfo_t* info, void* context) {
    if ((previous_action.sa_flags & SA_SIGINFO) && previous_action.sa_sigaction) {
        previous_action.sa_sigaction(signal, info, context);
    } else if (previous_action.sa_handler == SIG_DFL || previous_action.sa_handler == SIG_IGN) {
        // The access faults again on return and ends the process as it would have.
        ::sigaction(SIGBUS, &previous_action, nullptr);
    } else {
        previous_action.sa_handler(signal);
    }
}

void on_bus_error(int signal, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Slot& slot : slots) {
        const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
        if (begin <= 1 || at < begin || at >= end) continue;  // 1: a slot being set up
        // Zeros in place of what the file no longer holds, up to the mapping's end; the read
        // that faulted then goes on.
        const std::uintptr_t page = at & ~(page_size - 1);
        void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED) break;
        slot.cut.store(true, std::memory_order_release);
        return;
    }
    pass_on(signal, info, context);
}

void install_handler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        page_size = std::uintptr_t(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = on_bus_error;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previous_action);
    });
}

}  // namespace

std::unique_ptr<MappedFile> MappedFile::map(int fd, qint64 size) {
    if (size <= 0) return nullptr;
    install_handler();
    int free_slot = -1;
    for (int i = 0; i < int(slots.size()) && free_slot < 0; ++i) {
        std::uintptr_t expected = 0;
        if (slots[i].begin.compare_exchange_strong(expected, 1)) free_slot = i;
    }
    if (free_slot < 0) return nullptr;
    Slot& slot = slots[free_slot];
    void* at = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED) {
        slot.begin.store(0, std::memory_order_release);
        return nullptr;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(at);
    slot.cut.store(false, std::memory_order_relaxed);
    slot.end.store(begin + std::uintptr_t(size), std::memory_order_release);
    slot.begin.store(begin, std::memory_order_release);
    return std::unique_ptr<MappedFile>(
        new MappedFile(static_cast<const char*>(at), size, free_slot));
}

MappedFile::MappedFile(const char* at, qint64 size, int slot) : at_(at), size_(size), slot_(slot) {}

MappedFile::~MappedFile() {
    slots[slot_].begin.store(1, std::memory_order_release);  // claimed, but mended no more
    ::munmap(const_cast<char*>(at_), size_t(size_));
    slots[slot_].begin.store(0, std::memory_order_release);
}

void MappedFile::release_pages() const {
    ::madvise(const_cast<char*>(at_), size_t(size_), MADV_DONTNEED);
}

bool MappedFile::cut_short() const {
    return slots[slot_].cut.load(std::memory_order_acquire);
}

}  // namespace kelvaro
