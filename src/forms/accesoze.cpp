/*
 * Runs the main window, where the operator picks a catalogue server, logs in and starts the
 * upload. The constructor builds every widget by hand, then FormCreate fills the server combo from
 * the SERVIDORES.cfg file in the installation folder. Leaving Cia with user, password and company
 * all filled in runs CiaExit. CiaExit connects Tolvane, reads the company's last update date and
 * time through CBorrar, and enables the export button. F5 or the button opens the upload form
 * modally, which reads EFecIni, EHora, Cia and CBorrar through the global faccesoze, then closes
 * this form. FormActivate can drive the same steps from the command line.
 */
#include "forms/accesoze.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>

#include "data/dqor.h"
#include "forms/actarticulos.h"
#include "forms/servidores.h"
#include "platform/ansitext.h"
#include "platform/widgets/application.h"
#include "platform/windows/cmdline.h"
#include "platform/widgets/datepicker.h"
#include "platform/widgets/dialogs.h"
#include "platform/regional.h"
#include "platform/windows/registry.h"
#include "platform/windows/settings.h"
#include "platform/widgets/speedbutton.h"
#include "platform/widgets/timeedit.h"
#include "platform/windows/winpath.h"

// Set by the constructor and cleared by the destructor; the upload form reaches this form's fields
// and CBorrar through it, so only one instance should be live while it runs.
Tfaccesoze* faccesoze = nullptr;

// Not a child of the form: the form's owned components stay those of its description.
class Tfaccesoze::ControlFilter : public QObject {
public:
    explicit ControlFilter(Tfaccesoze* form) : form_(form) {}
    // Every event of a watched control passes through controlEvent; a true result there swallows
    // the event before the control sees it.
    bool eventFilter(QObject* watched, QEvent* e) override { return form_->controlEvent(watched, e); }

private:
    Tfaccesoze* form_;
};

namespace {

const QSize kOuter(363, 362);
// Outer size minus the frame: 363 - 16 = 347 wide and 362 - 39 = 323 high.
const int kWidth = 363 - 16;   // client area of the stored outer size
const int kHeight = 362 - 39;

// Masks the password with "*" as the stored form does, whatever the style's own character.
class AsteriskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        // The hint is read as a character code, so '*' (42) becomes the masking character.
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

QLabel* label(QWidget* parent, const QString& name, const QString& caption, int x, int y) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->move(x, y);
    // Only a position is given, so the label is sized to its caption.
    l->adjustSize();
    return l;
}

QLineEdit* flatEdit(QWidget* parent, const QString& name, int x, int y, int width) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFrame(false);
    // Every flat edit has the same fixed height of 19; only position and width vary.
    e->setGeometry(x, y, width, 19);
    return e;
}

}  // namespace

Tfaccesoze::Tfaccesoze(QWidget* owner) : TForm(owner) {
    faccesoze = this;
    setObjectName(QStringLiteral("faccesoze"));
    setWindowTitle(QStringLiteral("Actualizar articulos"));
    setFont(SansSerif(11));
    KeyPreview = true;
    resize(kWidth, kHeight);
    SetOuterSize(kOuter);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Label2 = new QLabel(QStringLiteral("Este programa se conecta con Dalmero para traer los datos actualizados del "
                                       "catálgo de artículos incluyendo precios e imágenes"),
                        Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Label2->setGeometry(8, 8, kWidth - 16, 41);

    GroupBox1 = new QGroupBox(QStringLiteral("Base de datos:"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Label5 = label(GroupBox1, QStringLiteral("Label5"), QStringLiteral("Servidor : "), 16, 24);
    Servidor = new QComboBox(GroupBox1);
    Servidor->setObjectName(QStringLiteral("Servidor"));
    Servidor->setEditable(false);
    Servidor->setGeometry(80, 20, 120, 21);
    // A placeholder entry, kept as text and as bytes like the file entries; FormCreate clears it
    // when it loads the server list.
    Servidor->addItem(QStringLiteral("c:\\dalmero"), QByteArray("c:\\dalmero"));
    Servidor->setCurrentIndex(0);
    Label8 = label(GroupBox1, QStringLiteral("Label8"), QStringLiteral("Usuario : "), 16, 51);
    Tusua = flatEdit(GroupBox1, QStringLiteral("Tusua"), 80, 48, 97);
    Label9 = label(GroupBox1, QStringLiteral("Label9"), QStringLiteral("Clave : "), 16, 77);
    TClave = flatEdit(GroupBox1, QStringLiteral("TClave"), 80, 74, 97);
    TClave->setStyle(new AsteriskStyle);
    TClave->setEchoMode(QLineEdit::Password);
    Label6 = label(GroupBox1, QStringLiteral("Label6"), QStringLiteral("Compañía:"), 200, 51);
    Cia = flatEdit(GroupBox1, QStringLiteral("Cia"), 262, 48, 45);

    GroupBox2 = new QGroupBox(QStringLiteral("Parámetros "), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    Label7 = label(GroupBox2, QStringLiteral("Label7"), QStringLiteral("Ubicación carpeta imágenes:"), 16, 20);
    Ubicacion = flatEdit(GroupBox2, QStringLiteral("Ubicacion"), 16, 36, 233);
    Ubicacion->setReadOnly(true);
    Ubicacion->setText(QStringLiteral("http://") + Settings::Current().ServerAddress() + QStringLiteral("/tivora/imgarti"));
    Label4 = label(GroupBox2, QStringLiteral("Label4"), QStringLiteral("Subir artículos que han cambiado desde:"), 16,
                   62);
    EFecIni = new TDateTimePicker(GroupBox2);
    EFecIni->setObjectName(QStringLiteral("EFecIni"));
    EFecIni->setCalendarPopup(true);
    // Placeholder, and disabled until CiaExit loads the company's own date.
    EFecIni->setDate(QDate(2003, 1, 20));
    EFecIni->setGeometry(16, 78, 89, 21);
    EFecIni->setEnabled(false);
    EHora = new TDBDateTimeEditEh(GroupBox2);
    EHora->setObjectName(QStringLiteral("EHora"));
    EHora->setGeometry(112, 78, 63, 21);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // Arial Narrow, else a font of its metrics: a wider one cuts "Esc: Cancelar" short.
    QFont narrow;
    narrow.setFamilies({QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"),
                        QStringLiteral("Nimbus Sans Narrow"), QStringLiteral("DejaVu Sans Condensed")});
    narrow.setPointSize(8);
    SpeedButton1 = new TSpeedButton(Panel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("F5: Exportar"));
    SpeedButton1->setFont(narrow);
    SpeedButton1->SetGlyph(GlyphCirclingArrows());
    SpeedButton1->SetLayout(blGlyphTop);
    SpeedButton1->setGeometry(2, 2, 65, 50);
    // Stays disabled until CiaExit reaches its end; FormKeyDown checks this before acting on F5.
    SpeedButton1->setEnabled(false);
    Label10 = new QLabel(QStringLiteral("Revision: 2020/04/23"), Panel1);
    Label10->setObjectName(QStringLiteral("Label10"));
    Label10->setAlignment(Qt::AlignCenter);
    SpeedButton2 = new TSpeedButton(Panel1);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("Esc: Cancelar"));
    SpeedButton2->setFont(narrow);
    SpeedButton2->SetGlyph(GlyphRedCross(QSize(46, 32)));
    SpeedButton2->SetLayout(blGlyphTop);

    // Overlay shown only while connecting; layoutControls keeps it raised above the panels.
    Panel5 = new QLabel(QStringLiteral("Generando informe. espere un momento..."), this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setGeometry(8, 76, 337, 41);
    Panel5->setAlignment(Qt::AlignCenter);
    Panel5->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel5->setAutoFillBackground(true);
    Panel5->setFont(SansSerif(13));
    Panel5->setStyleSheet(QStringLiteral("color: navy;"));
    Panel5->setVisible(false);

    PBorrar = new TDataSetProvider(this, QStringLiteral("PBorrar"));
    PBorrar->DataSetName = QStringLiteral("fdqor.QBorrar");
    // Lets CBorrar's CommandText become the statement of fdqor.QBorrar; CiaExit and the upload
    // form each set their own text.
    PBorrar->Options = poAllowCommandText;
    CBorrar = new TClientDataSet(this, QStringLiteral("CBorrar"));
    CBorrar->ProviderName = QStringLiteral("PBorrar");

    // Tab order: the group boxes' fields, EFecIni before Ubicacion although it stands below it.
    for (QWidget* w : std::initializer_list<QWidget*>{Panel2, GroupBox1, GroupBox2, Panel1, Panel5, Label2, Label4,
                                                      Label5, Label6, Label7, Label8, Label9, Label10})
        w->setFocusPolicy(Qt::NoFocus);
    // Tab order runs only through the input controls, because the frames and labels above were
    // given NoFocus.
    setTabOrder(Servidor, Tusua);
    setTabOrder(Tusua, TClave);
    setTabOrder(TClave, Cia);
    setTabOrder(Cia, EFecIni);
    setTabOrder(EFecIni, Ubicacion);
    setTabOrder(Ubicacion, EHora);
    // Only the five controls listed get the filter; EHora and Ubicacion keep their plain Enter
    // behaviour.
    controlFilter_.reset(new ControlFilter(this));
    for (QWidget* w : std::initializer_list<QWidget*>{Servidor, Tusua, TClave, Cia, EFecIni})
        w->installEventFilter(controlFilter_.get());

    SpeedButton1->OnClick = [this] { SpeedButton1Click(SpeedButton1); };
    SpeedButton2->OnClick = [this] { SpeedButton2Click(SpeedButton2); };

    layoutControls();
    Servidor->setFocus();
    // Runs last, once Servidor exists, because FormCreate clears and refills it.
    RunGuarded(this, [this] { FormCreate(this); });
}

Tfaccesoze::~Tfaccesoze() {
    // Cleared only if it still points here, so a newer form's pointer is not reset.
    if (faccesoze == this) faccesoze = nullptr;
}

// Fixed bands: Panel2 0–57 and GroupBox1 57–162 at the top, Panel1's 54 rows at the bottom, and
// GroupBox2 between them. At 347×323 GroupBox2 is 323-54-162 = 107 high, and Label10 is 347-138 =
// 209 wide between the two 65-wide buttons.
void Tfaccesoze::layoutControls() {
    const int w = width(), h = height();
    Panel2->setGeometry(0, 0, w, 57);
    Label2->setGeometry(8, 8, w - 16, 41);
    GroupBox1->setGeometry(0, 57, w, 105);
    Panel1->setGeometry(0, h - 54, w, 54);
    GroupBox2->setGeometry(0, 162, w, std::max(0, h - 54 - 162));
    SpeedButton2->setGeometry(w - 67, 2, 65, 50);
    Label10->setGeometry(69, 2, std::max(0, w - 138), 50);
    // Keeps the status overlay on top after the panels are re-placed.
    Panel5->raise();
}

void Tfaccesoze::resizeEvent(QResizeEvent* e) {
    TForm::resizeEvent(e);
    layoutControls();
}

bool Tfaccesoze::controlEvent(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // Enter gives a carriage return; with Ctrl or Alt held it gives none (a line feed, a
        // system key), so Enteratab sees no carriage return then.
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && !ke->text().isEmpty() &&
            !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            if (watched == Servidor || watched == Tusua || watched == TClave || watched == Cia || watched == EFecIni) {
                char key = '\r';
                // Enteratab sets key to 0 when it moved the focus; the event is then consumed so
                // the control does not act on Enter as well.
                Enteratab(watched, key);
                if (key == 0) return true;
            }
        }
    } else if (e->type() == QEvent::FocusOut && watched == Cia) {
        // Leaving the field for another control of the form (Tab, Shift+Tab, Enter, a click);
        // not the window losing the focus, a popup opening, or the form being disabled while a
        // modal form is shown (the focus then goes nowhere).
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        // The current focus widget while the FocusOut is handled; the test needs it to be another
        // widget of this window.
        QWidget* next = QApplication::focusWidget();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && next && next != Cia &&
            next->window() == this && isActiveWindow())
            CiaExit(Cia);
    }
    // Anything not consumed reaches the control unchanged.
    return false;
}

// ---------------------------------------------------------------- installation folder and server list

QString Tfaccesoze::diraplicacion() {
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // The key is opened read-only and never created; a missing Directorio value reads as whatever
    // ReadString returns.
    if (reg.OpenKey(QStringLiteral("\\Software\\VKT\\Tivora"), false)) return reg.ReadString(QStringLiteral("Directorio"));
    Dialogs::Show(Dialogs::Kind::Plain, Application ? Application->Title() : QString(),
                  QStringLiteral("No se encontró la Clave HKEY_LOCAL_MACHINE\\Software\\VKT\\Tivora\\Directorio"));
    // With the key missing, the folder is empty and FormCreate's path starts at the backslash.
    return {};
}

void Tfaccesoze::FormCreate(QObject*) {
    Servidores.clear();
    const QString folder = diraplicacion();
    // The path is passed as local 8-bit file-name bytes, not as a QString.
    Servidores = LeerArchivoServidores(NativePathBytes(QFile::encodeName(folder + QStringLiteral("\\SERVIDORES.cfg"))));
    // Each entry is shown decoded and kept as its bytes, which are what the connection gets.
    Servidor->clear();
    for (const QByteArray& entry : std::as_const(Servidores)) Servidor->addItem(ShowBytes(entry), entry);
    // With an empty list the combo has no current item, so CiaExit's currentData gives empty
    // bytes.
    Servidor->setCurrentIndex(0);
}

// ---------------------------------------------------------------- keys, focus and closing

void Tfaccesoze::FormKeyDown(QObject*, int& Key, Qt::KeyboardModifiers Shift) {
    // Any modifier disables both keys: Shift+F5 or Ctrl+Esc does nothing.
    if (Shift & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier)) return;
    if (Key == Qt::Key_F5) {
        if (SpeedButton1->isEnabled()) SpeedButton1Click(this);
    } else if (Key == Qt::Key_Escape) {
        // Esc closes whether or not a connection was made.
        SpeedButton2Click(this);
    }
}

void Tfaccesoze::Enteratab(QObject*, char& Key) {
    if (Key == '\r') {
        // Zeroing the key is the signal controlEvent uses to swallow the Enter; the focus then
        // follows the tab order set in the constructor.
        Key = 0;
        focusNextChild();
    }
}

void Tfaccesoze::SpeedButton2Click(QObject*) { Close(); }

// caFree: the form is freed on close, and the destructor clears faccesoze.
void Tfaccesoze::FormClose(QObject*, TCloseAction& Action) { Action = caFree; }

// ---------------------------------------------------------------- connecting

QDate FechaDeColumna(const QVariant& value) {
    // Null or missing values give day zero of the day count used below, 1899-12-30.
    if (!value.isValid() || value.isNull()) return QDate(1899, 12, 30);
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate();
    case QMetaType::QDateTime: return value.toDateTime().date();
    case QMetaType::QTime: return QDate(1899, 12, 30);
    case QMetaType::QByteArray:
    case QMetaType::QString: {
        // As the upload writes it back into a text column too: yyyy-MM-dd.
        const QString text = value.typeId() == QMetaType::QByteArray ? ShowBytes(value.toByteArray()) : value.toString();
        const QDate d = ReadShortDate(text);
        // A text that ReadShortDate cannot read is not replaced by a default: it raises
        // EConvertError with the text quoted.
        if (!d.isValid()) throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
        return d;
    }
    default: {
        bool ok = false;
        const double days = value.toDouble(&ok);
        // Numbers count days from 1899-12-30 with the fraction dropped: 1.9 gives 1899-12-31.
        if (ok) return QDate(1899, 12, 30).addDays(qint64(days));
        throw EConvertError(QStringLiteral("Invalid variant type conversion"));
    }
    }
}

QString HoraDeColumna(const QVariant& value) {
    // A null time leaves the time field empty.
    if (!value.isValid() || value.isNull()) return {};
    switch (value.typeId()) {
    case QMetaType::QByteArray: return ShowBytes(value.toByteArray());
    // In the time field's own layout: the long time format has a one-digit hour in some
    // locales (es_ES "9:05:00", which the field refuses) and AM/PM in others (en_US
    // "11:06:18 PM", whose hour the field would take as 11).
    case QMetaType::QTime: return TDBDateTimeEditEh::TextOf(value.toTime());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Date and time joined by one space, short date first.
        return ShortDateText(dt.date()) + u' ' + LongTimeText(dt.time());
    }
    case QMetaType::QDate: return ShortDateText(value.toDate());
    default: return value.toString();
    }
}

void Tfaccesoze::CiaExit(QObject*) {
    // With any of the three fields empty nothing happens, and the export button keeps its state.
    if (Cia->text().isEmpty() || Tusua->text().isEmpty() || TClave->text().isEmpty()) return;

    Panel5->setText(TextoConectando());
    Panel5->setVisible(true);
    // The panel just shown has only an update pending; paint it now, then the whole form, so
    // the text is on screen before the blocking steps.
    Panel5->repaint();
    // Repaint runs after repaint, so the status text is on screen before the connection blocks.
    Repaint();

    TSQLConnection* tolvane = fdqor->Tolvane;
    // Disconnected first so that the new Database, user and password take effect on the reconnect.
    tolvane->SetConnected(false);
    const QByteArray servidor = Servidor->currentData().toByteArray();
    // The database comes from the combo entry's bytes, not from its shown text.
    tolvane->Params.SetBytes(QStringLiteral("Database"), BaseDeDatosDelServidor(servidor));
    tolvane->Params.SetValue(QStringLiteral("User_Name"), Tusua->text());
    tolvane->Params.SetValue(QStringLiteral("password"), TClave->text());
    tolvane->SetConnected(true);

    fdqor->ConfigurarProviders(this);

    CBorrar->Close();
    CBorrar->CommandText = QStringLiteral("SELECT COMP_FECACT, COMP_HORACT FROM COMPANIA WHERE COMP_ID = :COMP_ID");
    CBorrar->Params.Clear();
    // The company id goes as a parameter in local 8-bit bytes, so its text never enters the
    // statement.
    CBorrar->Params.Add(QStringLiteral("COMP_ID"), ftString, ptInput).Value = Cia->text().toLocal8Bit();
    CBorrar->Open();

    const bool empty = CBorrar->IsEmpty();
    const QList<TField*> fields = CBorrar->Fields();
    EFecIni->setEnabled(true);
    // An empty result or a short row gives null values, so the date becomes 1899-12-30 and the
    // time empty; EFecIni is enabled either way.
    EFecIni->setDate(FechaDeColumna(empty || fields.size() < 1 ? QVariant() : fields[0]->Value()));
    EHora->SetText(HoraDeColumna(empty || fields.size() < 2 ? QVariant() : fields[1]->Value()));

    Panel5->setVisible(false);
    // Closed so the upload form can reuse CBorrar with its own statement.
    CBorrar->Close();
    EFecIni->setFocus(Qt::OtherFocusReason);
    // Reached only after every step above succeeded.
    SpeedButton1->setEnabled(true);
}

// ---------------------------------------------------------------- the export and the command line

void Tfaccesoze::SpeedButton1Click(QObject*) {
    // The export runs once per form; a later F5 or click is ignored.
    if (exported_) return;
    // A typed time that the field cannot read goes nowhere: refused before the upload starts.
    EHora->ValidateEdit();
    exported_ = true;
    auto* form = new Tfactarticulos(this);
    factarticulos = form;
    // Blocks until the upload form closes; this form then closes too.
    form->ShowModal();
    Close();
}

void Tfaccesoze::FormActivate(QObject*) {
    // A non-empty tenth argument selects command-line mode; arguments 1–4 are server, user,
    // password and company.
    if (ParamStr(10).isEmpty()) return;
    Servidor->clear();
    const QByteArray servidor = ParamBytes(1);
    // The server from the command line replaces the list read from the file.
    Servidor->addItem(ShowBytes(servidor), servidor);
    Servidor->setCurrentIndex(0);
    Tusua->setText(ParamStr(2));
    TClave->setText(ParamStr(3));
    Cia->setText(ParamStr(4));
    // Called directly, since no focus leaves Cia in this mode.
    CiaExit(this);
    if (!fdqor->Tolvane->Connected()) return;
    // A non-empty eleventh argument also starts the export, but only once Tolvane is connected.
    if (!ParamStr(11).isEmpty()) SpeedButton1Click(this);
}
