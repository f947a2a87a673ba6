// The script of a headless backend: a test's presenter hook or queue of
// answers, and the record of what was shown. Alerts and panels keep one each.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace ui {

template <typename Request, typename Answer>
class ScriptedAnswers {
public:
    using Presenter = std::function<Answer(Request const&)>;

    // Records the request, then answers it as scripted: the presenter when
    // set, else the oldest queued answer. With no script, answer and source
    // keep what the caller put there; a presenter that throws gives failed.
    void Run(Request const& request, Answer& answer, char const*& source, Answer const& failed)
    {
        Presenter presenter;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_shown.push_back(request);
            if (m_presenter) {
                presenter = m_presenter;
            } else if (!m_queue.empty()) {
                answer = std::move(m_queue.front());
                m_queue.pop_front();
                source = "queued";
            }
        }
        // Called unlocked: a presenter may itself look at Shown() or queue answers.
        if (presenter) {
            try {
                answer = presenter(request);
                source = "presenter";
            } catch (...) {
                answer = failed;
                source = "presenter threw";
            }
        }
    }

    void SetPresenter(Presenter presenter)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_presenter = std::move(presenter);
    }

    void Queue(Answer answer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(answer));
    }

    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_presenter = nullptr;
        m_queue.clear();
        m_shown.clear();
    }

    std::vector<Request> Shown() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_shown;
    }

private:
    mutable std::mutex m_mutex;
    Presenter m_presenter;
    std::deque<Answer> m_queue;
    std::vector<Request> m_shown;
};

}  // namespace ui
