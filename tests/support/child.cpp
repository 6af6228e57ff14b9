// The waiting core, the same on both sides: each wait is written here once,
// in terms of the few steps that a platform's part takes (child_platform.hpp),
// and so is what a wait says when it runs out.

#include "child.hpp"

#include "child_platform.hpp"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

namespace child {

namespace {

using steady = std::chrono::steady_clock;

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

// The one release of a child, on both sides: it ends with all it started,
// then its handles close.
void ReleaseHandles::operator()(Handles* handles) const
{
    platform::end(*handles);
    platform::close_handles(handles);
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
    const auto until = steady::now() + limit;
    look(milliseconds(0));
    while (out_.find(text) == std::string::npos && platform::output_open(*handles_)) {
        if (steady::now() >= until) {
            ADD_FAILURE() << what_ << " did not write \"" << text << "\" within "
                          << in_seconds(limit) << "; it wrote: \"" << out_ << "\"";
            return false;
        }
        look(poll_step);
    }
    return out_.find(text) != std::string::npos;
}

KeyWait await_key(KeyWatch& watch, milliseconds limit)
{
    KeyWait seen;
    const auto until = steady::now() + limit;
    seen.prompted = watch.shows_prompt(milliseconds(0));
    while (!seen.prompted && watch.may_show_it()) {
        if (steady::now() >= until) {
            ADD_FAILURE() << "no prompt within " << in_seconds(limit) << watch.shown();
            return seen;
        }
        seen.prompted = watch.shows_prompt(poll_step);
    }
    if (seen.prompted) {
        seen.waited = !watch.ends_within(a_while);
        watch.before_key();
        watch.press_key();
        seen.ended = watch.ends_within(end_within);
        if (!seen.ended) {
            ADD_FAILURE() << "still running " << in_seconds(end_within) << " after its key"
                          << watch.shown();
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
        [[nodiscard]] std::string shown() const override
        {
            return "; it wrote: \"" + process_.out_ + "\"";
        }

    private:
        Process& process_;
        const std::string& prompt_;
        const std::string& key_;
    };
    SCOPED_TRACE(what_ + ", its prompt \"" + prompt + "\"");
    Output output(*this, prompt, key);
    return child::await_key(output, limit);
}

Result Process::wait()
{
    platform::close_input(*handles_);
    while (!look(poll_step)) {
    }
    return collect();
}

Result Process::end()
{
    platform::end(*handles_);
    return collect();
}

Result Process::collect()
{
    // Everything the child wrote is in the streams now. A process it left
    // behind may still hold them open, so take what is there and no more.
    std::size_t before = 0;
    do {
        before = out_.size() + err_.size();
        look(milliseconds(0));
    } while (out_.size() + err_.size() != before);

    Result result;
    result.out = out_;
    result.err = err_;
    platform::finish(*handles_, result);
    return result;
}

Result run(const Options& options, const std::string& input)
{
    Process process(options);
    process.send(input);
    return process.wait();
}

} // namespace child
