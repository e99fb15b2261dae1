// Drag and drop between the panes and from the desktop: local nodes or files of the
// file manager dropped onto the remote list are uploaded into the current remote folder;
// remote entries dropped onto a folder node of the tree are downloaded into that folder.
// Each drop does what the toolbar does, questions and refusals included, once the drop
// has ended. A desktop drop that names anything the upload cannot take copies nothing.

#include "mainwindow.h"

#include "droppedfiles.h"
#include "localpane.h"
#include "prompter.h"
#include "remotepane.h"
#include "translation.h"

#include <QDropEvent>
#include <QMimeData>

namespace qf {

namespace {

bool isDragEvent(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool carriesLocalFiles(const QMimeData *data)
{
    return data && namesFiles(data->urls());
}

// One message for the whole drop: a person who drops ten files and sees nine arrive may
// not notice the tenth is missing, nor that a name was read other than it was meant.
QString refusedDropMessage(const QStringList &refused)
{
    return qf::tr("unit1.sdroprefused",
                  "Nothing was copied. These dropped items cannot be uploaded:\n%1")
        .arg(refused.join(QLatin1Char('\n')));
}

} // namespace

bool MainWindow::refuseDropDuringRun(QDropEvent *event)
{
    if (commandScript.isEmpty())
        return false;
    event->setDropAction(Qt::IgnoreAction);
    event->accept(); // taken, so that the file manager does not take it for its own
    // The message waits until the drop has ended: the source's drag loop is still running.
    QMetaObject::invokeMethod(
        this,
        [this] {
            prompter().warn(this, qf::tr("unit1.sdropduringrun",
                                         "Nothing was copied: a command is running. Drop "
                                         "again when it has ended, or press Esc to cancel it."));
        },
        Qt::QueuedConnection);
    return true;
}

bool MainWindow::remoteListDragEvent(QEvent *event)
{
    if (!isDragEvent(event))
        return false;
    if (event->type() == QEvent::DragLeave)
        return true;
    auto *drag = static_cast<QDropEvent *>(event);
    if (!carriesLocalFiles(drag->mimeData())) {
        drag->ignore();
        return true;
    }
    if (event->type() != QEvent::Drop) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    if (refuseDropDuringRun(drag))
        return true;
    const DroppedFiles dropped = readDroppedFiles(drag->mimeData()->urls());
    drag->setDropAction(dropped.refused.isEmpty() ? Qt::CopyAction : Qt::IgnoreAction);
    drag->accept();
    // The upload checks the objects as it does the button's, and asks its questions.
    QMetaObject::invokeMethod(
        this,
        [this, dropped] {
            if (!dropped.refused.isEmpty())
                prompter().warn(this, refusedDropMessage(dropped.refused));
            else
                runHandler([this, &dropped] { uploadNodes(dropped.nodes); });
        },
        Qt::QueuedConnection);
    return true;
}

bool MainWindow::localTreeDragEvent(QEvent *event)
{
    if (!isDragEvent(event))
        return false;
    if (event->type() == QEvent::DragLeave)
        return true;
    auto *drag = static_cast<QDropEvent *>(event);
    if (!m_remotePane->isOwnDrag(drag->mimeData())) {
        drag->ignore();
        return true;
    }
    // Only a folder node takes the entries; entering the tree is allowed so that the
    // pointer may travel to one.
    const QPersistentModelIndex node = m_localPane->folderNodeAt(drag->position().toPoint());
    const bool onFolder = node.isValid();
    if (event->type() == QEvent::DragEnter || (event->type() == QEvent::DragMove && onFolder)) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    if (!onFolder) {
        drag->ignore();
        return true;
    }
    if (refuseDropDuringRun(drag))
        return true;
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    QMetaObject::invokeMethod(
        this,
        [this, node] {
            if (!node.isValid())
                return; // the tree was read anew meanwhile
            runHandler([this, &node] {
                // The folder becomes the current node: the download writes into it and the
                // refresh at the run's end shows what arrived there.
                m_localPane->selectAlone(node);
                downloadSelection();
            });
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace qf
