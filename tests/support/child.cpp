// The waiting core, the same on both sides: each wait is written here once,
// in terms of the few steps that a platform's part takes (child_platform.hpp).

#include "child.hpp"

#include "child_platform.hpp"

namespace child {

void ReleaseHandles::operator()(Handles* handles) const
{
    platform::release(handles);
}

Process::Process(const Options& options) : handles_(platform::start(options)) {}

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
    const auto deadline = std::chrono::steady_clock::now() + period;
    while (!look(poll_step)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return true;
        }
    }
    return false;
}

bool Process::await_output(const std::string& text, milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    look(milliseconds(0));
    while (out_.find(text) == std::string::npos && platform::output_open(*handles_)
           && std::chrono::steady_clock::now() < deadline) {
        look(poll_step);
    }
    return out_.find(text) != std::string::npos;
}

KeyWait await_key(KeyWatch& watch, milliseconds limit)
{
    KeyWait seen;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    seen.prompted = watch.shows_prompt(milliseconds(0));
    while (!seen.prompted && watch.may_show_it() && std::chrono::steady_clock::now() < deadline) {
        seen.prompted = watch.shows_prompt(poll_step);
    }
    if (seen.prompted) {
        seen.waited = !watch.ends_within(a_while);
        watch.before_key();
        watch.press_key();
        seen.ended = watch.ends_within(end_limit);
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
    Output output(*this, prompt, key);
    return child::await_key(output, limit);
}

Result Process::wait(milliseconds limit)
{
    platform::close_input(*handles_);
    Result result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!look(poll_step)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            platform::end(*handles_);
            result.timed_out = true;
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

Result run(const Options& options, const std::string& input)
{
    Process process(options);
    process.send(input);
    return process.wait();
}

} // namespace child
