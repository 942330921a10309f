// The one QCoreApplication of a test process, and a worker QThread with its
// own event loop for the Qt objects under test. Header-only, so only the test
// executables that use Qt link it.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <utility>

namespace OrxTest {

// Created on first use on the calling thread (the test main thread) and kept
// for the life of the process.
inline QCoreApplication& qtApplication()
{
    static int argc = 1;
    static char name[] = "orlix_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application =
        QCoreApplication::instance() != nullptr ? QCoreApplication::instance()
                                                : new QCoreApplication(argc, argv);
    return *application;
}

// A running event-loop thread. Objects are moved to thread() before they are
// used; run() executes a function on the thread and waits for it.
class CQtWorker
{
public:
    CQtWorker()
    {
        qtApplication();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        m_thread.start();
    }

    ~CQtWorker()
    {
        m_thread.quit();
        m_thread.wait();
        delete m_context;
    }

    CQtWorker(const CQtWorker&) = delete;
    CQtWorker& operator=(const CQtWorker&) = delete;

    QThread* thread() { return &m_thread; }

    template <class Fn>
    void run(Fn&& fn)
    {
        QMetaObject::invokeMethod(m_context, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
    }

    // Moves obj (with its children) to the worker thread.
    void adopt(QObject* obj) { obj->moveToThread(&m_thread); }

private:
    QThread m_thread;
    QObject* m_context = nullptr;
};

} // namespace OrxTest
