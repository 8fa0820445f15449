// The running camera's commands take turns: the owner's own (its command line or the prompt's
// line) and each attached call run one at a time, as on one command line.
#pragma once

// Waits for the turn and holds it while it lives; nested on one thread it is one turn.
class CommandTurn {
public:
    CommandTurn();
    ~CommandTurn();
    CommandTurn(const CommandTurn&) = delete;
    CommandTurn& operator=(const CommandTurn&) = delete;

private:
    bool m_bTook;
};

// Lets the others have the turn while it lives, when this thread holds it: for a command that
// only waits (wait N, serve), so that it does not hold up the calls of other front ends.
class TurnAside {
public:
    TurnAside();
    ~TurnAside();
    TurnAside(const TurnAside&) = delete;
    TurnAside& operator=(const TurnAside&) = delete;

private:
    bool m_bGave;
};
