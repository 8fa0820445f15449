// One turn for the whole process, and this thread's share in it.
#include "CommandTurn.h"

#include <mutex>

namespace {

std::mutex g_turn;
thread_local bool t_bHolding = false;

} // namespace

CommandTurn::CommandTurn() : m_bTook(!t_bHolding)
{
    if (m_bTook) {
        g_turn.lock();
        t_bHolding = true;
    }
}

CommandTurn::~CommandTurn()
{
    if (m_bTook) {
        t_bHolding = false;
        g_turn.unlock();
    }
}

TurnAside::TurnAside() : m_bGave(t_bHolding)
{
    if (m_bGave) {
        t_bHolding = false;
        g_turn.unlock();
    }
}

TurnAside::~TurnAside()
{
    if (m_bGave) {
        g_turn.lock();
        t_bHolding = true;
    }
}
