// A production job made from the main window: its chip, file, ticked steps
// and lock bits, with the serial field, log, count and note asked for, saved
// where the person says and opened.

#include "ui/production_window.h"

#include "base/atomic_file.h"
#include "ui/dialogs.h"
#include "ui/modal_asker.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>

namespace orvane::ui {

using namespace orvane::production;

// Makes a job in two stages. The main window first fills the chip, image, steps and lock level, or
// gives the reason it cannot, which is shown in place of the form. The form then asks for the
// rest, and its Save button checks, writes and opens the job. Nothing happens without the link to
// the main window or while a run is on.
void Production_Window::New_Job_From_Window() {
    if (!Links_.Job_From_Window || Running()) return;
    Job_File job;
    std::string error;
    if (!Links_.Job_From_Window(job, error)) {
        const auto box =
            Make_Message_Box(this, QString::fromStdString(error), "New production job");
        box->setIcon(QMessageBox::Warning);
        Asker_.Run(*box);
        return;
    }
    // Lives on the stack: the lambdas below hold references to it and to the locals, which is
    // sound because Run returns only once the dialog is answered.
    QDialog dialog(this);
    dialog.setObjectName("frmNew_Job");
    dialog.setWindowTitle("New Production Job");
    auto* form = new QFormLayout(&dialog);
    form->addRow("Chip:", new QLabel(QString::fromStdString(job.Chip), &dialog));
    form->addRow("Image:", new QLabel(QString::fromStdString(job.Image), &dialog));
    QString steps = QString::fromStdString(job.Steps.Names());
    // Level 0 means no locking and adds nothing; level 3 adds " (lock level 3)".
    if (job.Lock_Level) steps += QString(" (lock level %1)").arg(job.Lock_Level);
    form->addRow("Steps:", new QLabel(steps, &dialog));
    auto* serial = new QLineEdit(&dialog);
    serial->setObjectName("txtSerial");
    serial->setPlaceholderText("ADDR:LEN:START[:STEP][:FORMAT]; empty: none");
    form->addRow("&Serial number:", serial);
    serial->setMinimumWidth(serial->fontMetrics().horizontalAdvance(serial->placeholderText()) +
                            16);
    auto* overwrite = new QCheckBox("&Over data of the image", &dialog);
    overwrite->setObjectName("chkSerial_Overwrite");
    form->addRow({}, overwrite);
    auto* log = new QLineEdit(Default_Unit_Log, &dialog);
    log->setObjectName("txtLog");
    form->addRow("&Unit log:", log);
    auto* count = new QSpinBox(&dialog);
    count->setObjectName("spnCount");
    count->setRange(0, 1'000'000);
    // Shown in place of the minimum, so a count of 0 reads "until stopped".
    count->setSpecialValueText("until stopped");
    form->addRow("&Count:", count);
    auto* note = new QLineEdit(&dialog);
    note->setObjectName("txtNote");
    form->addRow("&Note:", note);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    const auto warn = [&](const QString& text) {
        const auto box = Make_Message_Box(&dialog, text, "New production job");
        box->setIcon(QMessageBox::Warning);
        Asker_.Run(*box);
    };
    // Save is not tied to accept directly: each early return leaves the form open with what was
    // typed, so the person can correct it and save again.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        const QString filter = "Production job (*.orvjob)";
        const QString chosen = Asker_.Ask_File(dialog, true, "Save Production Job", {}, filter);
        if (chosen.isEmpty()) return;
        // A job is a .orvjob file, whatever name was typed; a name made so is
        // asked about as the dialog asked about the one it was given.
        const QString path =
            chosen.endsWith(".orvjob", Qt::CaseInsensitive) ? chosen : chosen + ".orvjob";
        if (QFileInfo::exists(path)) {
            std::string text, reason;
            // An existing file is replaced only if it can be read and holds a job; anything else
            // under that name is left alone.
            if (!Read_Whole_File(path.toStdString(), text, reason, 64u * 1024u) ||
                !Is_Job_Text(text))
                return warn(path + " exists and is no job file; not replaced.");
            // Typing "blink" gives "blink.orvjob", a name the file dialog never asked about. When
            // the name is unchanged, a second question would only repeat the dialog's own.
            if (path != chosen) {
                const auto ask = Make_Question(&dialog, QFileInfo(path).fileName() +
                                                            " exists already. Replace it?");
                if (!Is_Yes(*ask, Asker_.Run(*ask))) return;
            }
        }
        // Each attempt works on a fresh copy, so a failed save leaves the image path in job as the
        // main window gave it for the next try, perhaps into another folder.
        Job_File made = job;
        made.Serial = serial->text().trimmed().toStdString();
        made.Serial_Overwrite = overwrite->isChecked();
        // The log as typed is taken from the job's folder.
        const std::string job_path = path.toStdString();
        const std::string typed = log->text().trimmed().toStdString();
        // An empty box falls back to the default log. Otherwise the text is resolved against the
        // job's folder and then put in the form the job file keeps.
        made.Log = typed.empty() ? std::string(Default_Unit_Log)
                                 : Path_In_Job(job_path, production::Job_Path(job_path, typed));
        made.Count = count->value();
        made.Note = note->text().simplified().toStdString();
        std::string why;
        // Can be set only now, as the stored path depends on where the job file goes; Job_Path
        // below turns it back into one that can be opened.
        made.Image = Path_In_Job(job_path, job.Image);
        Plan plan;
        Serial_Field field;
        // The order matters: the image is recorded first, the job is then planned as a check, and
        // the file is written last. The || stops at the first failure, so a job that cannot be
        // planned never replaces an existing file. The plan and field serve only this check and
        // are dropped.
        if (!Record_Image(made, production::Job_Path(job_path, made.Image), why) ||
            !Plan_Job(made, job_path, plan, field, why) || !Write_Job_File(job_path, made, why)) {
            // The field's checks speak of the command line's option; here it is
            // the box.
            QString text = QString::fromStdString(why);
            text.replace("give --serial-overwrite", "tick \"Over data of the image\"");
            return warn(text);
        }
        // Reached only after the file is written, so Open_Job reads the finished job.
        dialog.accept();
        Open_Job(path);
    });
    Asker_.Run(dialog);
}

} // namespace orvane::ui
