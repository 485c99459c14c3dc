#pragma once

// Bounded fuzzing for readers of outside text: a fixed-seed mutator over a small corpus, and a
// watchdog that turns an input that hangs into a failed test run naming the input, instead of
// a test run that never ends.

#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace kivra::test {

// Runs one input at a time under a time bound. When an input runs past it, the watchdog prints
// the input and ends the process with a failure: a hang cannot be caught any other way.
class Watchdog {
public:
    explicit Watchdog(std::chrono::milliseconds bound) : m_bound(bound), m_thread([this] { watch(); }) {}
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    template <typename F> void run(const QString& input, F&& f) {
        {
            std::lock_guard lock(m_mutex);
            m_input = input.toStdString();
            m_started = Clock::now();
            m_armed = true;
        }
        m_wake.notify_all();
        struct Disarm {
            Watchdog* w;
            ~Disarm() {
                std::lock_guard lock(w->m_mutex);
                w->m_armed = false;
            }
        } disarm{this};
        f();
    }

private:
    using Clock = std::chrono::steady_clock;

    void watch() {
        std::unique_lock lock(m_mutex);
        while (!m_done) {
            if (!m_armed) {
                m_wake.wait(lock);
                continue;
            }
            const Clock::time_point limit = m_started + m_bound;
            if (Clock::now() >= limit) {
                std::fprintf(stderr, "\nNo answer within %lld ms for the input:\n%s\n",
                             static_cast<long long>(m_bound.count()), m_input.c_str());
                std::fflush(stderr);
                std::_Exit(3);
            }
            m_wake.wait_until(lock, limit);
        }
    }

    std::chrono::milliseconds m_bound;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_armed = false;
    bool m_done = false;
    Clock::time_point m_started;
    std::string m_input;
    std::thread m_thread;
};

// Mutated texts from a corpus: every run with one seed gives the same inputs. Each input is a
// corpus entry (now and then spliced with another) changed by one to maxEdits edits: a span cut,
// doubled or moved, a word of the dictionary put in, a character replaced.
class Mutator {
public:
    Mutator(std::uint32_t seed, QStringList corpus, QStringList dictionary, int maxEdits = 4)
        : m_rng(seed), m_corpus(std::move(corpus)), m_dictionary(std::move(dictionary)),
          m_maxEdits(maxEdits) {}

    QString next() {
        QString s = m_corpus.at(pick(m_corpus.size()));
        if (pick(8) == 0) {
            const QString other = m_corpus.at(pick(m_corpus.size()));
            s = s.left(pick(s.size() + 1)) + other.mid(pick(other.size() + 1));
        }
        const int edits = 1 + pick(m_maxEdits);
        for (int e = 0; e < edits; ++e)
            edit(s);
        return s;
    }

private:
    int pick(qsizetype n) { return n <= 0 ? 0 : static_cast<int>(m_rng() % static_cast<std::uint32_t>(n)); }

    void edit(QString& s) {
        int at = pick(s.size() + 1);
        int len = 1 + pick(qMin<qsizetype>(16, s.size() - at + 1));
        if (pick(2)) {
            // Half the edits keep to whole words, so that many inputs still read as text of the
            // kind and reach the stages behind the first check.
            const int start = s.indexOf(QLatin1Char(' '), at);
            at = start < 0 ? static_cast<int>(s.size()) : start;
            const int stop = s.indexOf(QLatin1Char(' '), at + 1);
            len = (stop < 0 ? static_cast<int>(s.size()) : stop) - at;
        }
        switch (pick(6)) {
        case 0:
            s.remove(at, len);
            break;
        case 1:
            s.insert(at, s.mid(at, len));
            break;
        case 2: {
            const QString span = s.mid(at, len);
            s.remove(at, len);
            s.insert(pick(s.size() + 1), span);
            break;
        }
        case 3:
        case 4:
            if (!m_dictionary.isEmpty()) s.insert(at, m_dictionary.at(pick(m_dictionary.size())));
            break;
        default: {
            static const QString chars =
                QStringLiteral("()[]#'\"&|;,.*?!-+/\\^=<> \t\r\n0123456789aZßä\u00a0");
            const QChar c =
                pick(10) == 0 ? QChar(static_cast<char16_t>(1 + pick(0xD7FF))) : chars.at(pick(chars.size()));
            if (at < s.size())
                s[at] = c;
            else
                s += c;
        }
        }
    }

    std::mt19937 m_rng;
    QStringList m_corpus;
    QStringList m_dictionary;
    int m_maxEdits;
};

// The entries of a corpus file: blocks separated by a line "----", or with perBlock false one
// entry per non-empty line. Lines starting with "--#" are remarks.
inline QStringList readCorpus(const QString& path, bool perBlock) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    QString block;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("--#"))) continue;
        if (!perBlock) {
            if (!line.trimmed().isEmpty()) out.append(line);
            continue;
        }
        if (line == QLatin1String("----")) {
            out.append(block);
            block.clear();
        } else {
            block += line + QLatin1Char('\n');
        }
    }
    if (perBlock && !block.trimmed().isEmpty()) out.append(block);
    return out;
}

} // namespace kivra::test
