// SPDX-License-Identifier: MIT
#pragma once

// The window's children as a test finds them: widgets, menus and actions by their object name,
// the window's command objects by their type. A missing child raises, so that the test fails at
// the line that looked for it.

#include "gui/coursebuildertree.h"
#include "gui/plantreemodel.h"

#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

template<class T> T *FormChild(const QObject &window, const QString &name)
{
    T *child = window.findChild<T *>(name);
    if (!child)
        throw std::runtime_error("The window has no child " + name.toStdString());
    return child;
}

template<class T> T *FormChild(const QObject &window, const char *name)
{
    return FormChild<T>(window, QString::fromLatin1(name));
}

// The window's only child of type T.
template<class T> T *FormChild(const QObject &window)
{
    T *child = window.findChild<T *>();
    if (!child)
        throw std::runtime_error(std::string("The window has no ") +
                                 T::staticMetaObject.className());
    return child;
}

// The window's learning-path tree and the model it shows.
inline TCourseBuilderTree *TreeOf(const QObject &window)
{
    return FormChild<TCourseBuilderTree>(window, "CourseBuilderTree");
}

inline TPlanTreeModel &ModelOf(const QObject &window)
{
    return *FormChild<TPlanTreeModel>(window);
}
