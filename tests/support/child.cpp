// The waiting core, the same on both sides: each wait is written here once,
// in terms of the few steps that a platform's part takes (child_platform.hpp),
// and so is each guard's limit and what a wait says when it runs out.

#include "child.hpp"

#include "child_platform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace child {

namespace {

using steady = std::chrono::steady_clock;

// When this test program started: under CTest, which runs each test in a
// program of its own, when the test did.
const steady::time_point program_start = steady::now();

// PERIMETER_TIME_SCALE, in thousandths.
long long scale_in_thousandths()
{
    static const long long scale = [] {
        const char* set = std::getenv("PERIMETER_TIME_SCALE");
        if (set == nullptr || *set == '\0') {
            return 1000LL;
        }
        const std::string text = set;
        std::smatch parts;
        if (!std::regex_match(text, parts, std::regex(R"(([0-9]+)(\.([0-9]{1,3}))?)"))) {
            throw std::invalid_argument("PERIMETER_TIME_SCALE=" + text
                                        + ": not a factor such as 3 or 1.5");
        }
        std::string thousandths = parts[3].str();
        thousandths.resize(3, '0');
        const long long factor = (std::stoll(parts[1].str()) * 1000) + std::stoll(thousandths);
        if (factor == 0) {
            throw std::invalid_argument("PERIMETER_TIME_SCALE=" + text + ": a factor of 0");
        }
        return factor;
    }();
    return scale;
}

std::string in_seconds(milliseconds time)
{
    std::ostringstream text;
    if (time.count() % 1000 == 0) {
        text << time.count() / 1000;
    } else {
        text << std::fixed << std::setprecision(1) << static_cast<double>(time.count()) / 1000;
    }
    text << " s";
    return text.str();
}

// Where a wait of `limit` from now gives up, and how it then names its limit.
struct Deadline {
    steady::time_point at;
    std::string limit;

    [[nodiscard]] milliseconds left() const
    {
        return std::max(milliseconds(0),
                        std::chrono::duration_cast<milliseconds>(at - steady::now()));
    }
};

Deadline deadline(milliseconds limit)
{
    const steady::time_point now = steady::now();
    Deadline until{now + limit, in_seconds(limit)};
    // Under CTest, the test's own limit, which add-test.cmake hands it: CTest
    // would end this program, and it could say nothing, nor end its child.
    // So every wait gives up in time to do both.
    if (const char* ctest = std::getenv("PERIMETER_TEST_TIMEOUT"); ctest != nullptr) {
        const auto timeout = std::chrono::duration_cast<milliseconds>(
            std::chrono::duration<double>(std::strtod(ctest, nullptr)));
        const milliseconds to_end_it = guard(seconds(60));
        const steady::time_point test_ends = program_start + timeout - to_end_it;
        if (test_ends < until.at) {
            until.at = test_ends;
            until.limit = in_seconds(until.left()) + ", when the test's own time ran out (CTest's "
                          + in_seconds(timeout) + ", less " + in_seconds(to_end_it)
                          + " to end what it runs)";
        }
    }
    return until;
}

std::string command_line(const Options& options)
{
    std::vector<std::string> words = options.emulator;
    words.push_back(options.program);
    words.insert(words.end(), options.args.begin(), options.args.end());
    std::string line;
    for (const std::string& word : words) {
        line += (line.empty() ? "" : " ") + word;
    }
    return options.cwd.empty() ? line : line + " (in " + options.cwd + ")";
}

} // namespace

milliseconds guard(milliseconds base)
{
    return milliseconds(base.count() * scale_in_thousandths() / 1000);
}

void ReleaseHandles::operator()(Handles* handles) const
{
    platform::release(handles);
}

Process::Process(const Options& options)
    : what_(command_line(options)), handles_(platform::start(options))
{
}

Process::~Process() = default;

void Process::send(const std::string& bytes)
{
    platform::send(*handles_, bytes);
}

void Process::stop_reading()
{
    platform::close_output(*handles_);
}

bool Process::look(milliseconds wait)
{
    return platform::look(*handles_, wait, out_, err_);
}

bool Process::stays_running(milliseconds period)
{
    const auto deadline = steady::now() + period;
    while (!look(poll_step)) {
        if (steady::now() >= deadline) {
            return true;
        }
    }
    return false;
}

bool Process::await_output(const std::string& text, milliseconds limit)
{
    const Deadline until = deadline(limit);
    look(milliseconds(0));
    while (out_.find(text) == std::string::npos && platform::output_open(*handles_)) {
        if (steady::now() >= until.at) {
            ADD_FAILURE() << what_ << " did not write \"" << text << "\" within " << until.limit;
            return false;
        }
        look(poll_step);
    }
    return out_.find(text) != std::string::npos;
}

KeyWait await_key(KeyWatch& watch, milliseconds limit)
{
    KeyWait seen;
    const Deadline prompt = deadline(limit);
    seen.prompted = watch.shows_prompt(milliseconds(0));
    while (!seen.prompted && watch.may_show_it()) {
        if (steady::now() >= prompt.at) {
            ADD_FAILURE() << "no prompt within " << prompt.limit;
            return seen;
        }
        seen.prompted = watch.shows_prompt(poll_step);
    }
    if (seen.prompted) {
        seen.waited = !watch.ends_within(a_while);
        watch.before_key();
        watch.press_key();
        const Deadline end = deadline(end_limit);
        seen.ended = watch.ends_within(end.left());
        if (!seen.ended) {
            ADD_FAILURE() << "still running " << end.limit << " after its key";
        }
    }
    return seen;
}

KeyWait Process::await_key(const std::string& prompt, const std::string& key, milliseconds limit)
{
    // Through standard output: a look takes what the child wrote, until
    // the child's last writer has gone.
    class Output final : public KeyWatch {
    public:
        Output(Process& process, const std::string& prompt, const std::string& key)
            : process_(process), prompt_(prompt), key_(key)
        {
        }
        bool shows_prompt(milliseconds wait) override
        {
            process_.look(wait);
            return process_.out_.find(prompt_) != std::string::npos;
        }
        bool may_show_it() override { return platform::output_open(*process_.handles_); }
        bool ends_within(milliseconds wait) override { return !process_.stays_running(wait); }
        void press_key() override { process_.send(key_); }

    private:
        Process& process_;
        const std::string& prompt_;
        const std::string& key_;
    };
    SCOPED_TRACE(what_);
    Output output(*this, prompt, key);
    return child::await_key(output, limit);
}

Result Process::wait(milliseconds limit)
{
    platform::close_input(*handles_);
    Result result;
    const Deadline until = deadline(limit);
    while (!look(poll_step)) {
        if (steady::now() >= until.at) {
            platform::end(*handles_);
            result.timed_out = true;
            ADD_FAILURE() << what_ << " did not end within " << until.limit
                          << ": the test ended it, with all it started";
            break;
        }
    }
    // Everything the child wrote is in the streams now. A process it left
    // behind may still hold them open, so take what is there and no more.
    std::size_t before = 0;
    do {
        before = out_.size() + err_.size();
        look(milliseconds(0));
    } while (out_.size() + err_.size() != before);

    result.out = out_;
    result.err = err_;
    platform::finish(*handles_, result);
    return result;
}

Result Process::end()
{
    platform::end(*handles_);
    return wait();
}

Result run(const Options& options, const std::string& input)
{
    Process process(options);
    process.send(input);
    return process.wait();
}

} // namespace child
