#include "CUTProxyDlgLabels.h"

#include <map>

namespace {

struct LabelRow {
    const char16_t* locale;
    const char16_t* connectTo;
    const char16_t* userName;
    const char16_t* password;
    const char16_t* ok;
    const char16_t* cancel;
};

// The connect-to texts end with a blank; the zh_CN colons are full-width.
const LabelRow kRows[] = {
    {u"en_US", u"Connect to ", u"User Name:", u"Password:", u"OK", u"Cancel"},
    {u"zh_CN", u"连接到 ", u"用户名：", u"密码：", u"确定", u"取消"},
    {u"cs_CZ", u"Připojit se ", u"Uživatelské jméno:", u"Heslo:", u"OK", u"Storno"},
    {u"de_DE", u"Verbinden mit ", u"Benutzername:", u"Kennwort:", u"OK", u"Abbrechen"},
    {u"es_ES", u"Conectar con ", u"Nombre de usuario:", u"Contraseña:", u"Aceptar", u"Cancelar"},
    {u"fr_FR", u"Se connecter à ", u"Nom d'utilisateur:", u"Mot de passe:", u"OK", u"Annuler"},
    {u"hu_HU", u"Kapcsolódás ide ", u"Felhasználónév:", u"Jelszó:", u"OK", u"Mégse"},
    {u"it_IT", u"Connetti a ", u"Nome utente:", u"Password:", u"OK", u"Annulla"},
    {u"ja_JP", u"接続先 ", u"ユーザ名:", u"パスワード:", u"OK", u"キャンセル"},
    {u"ko_KR", u"연결 대상 ", u"사용자 이름:", u"암호:", u"확인", u"취소"},
    {u"pl_PL", u"Połącz z ", u"Nazwa użytkownika:", u"Hasło:", u"OK", u"Anuluj"},
    {u"pt_BR", u"Conectar com ", u"Nome de usuário:", u"Senha:", u"OK", u"Cancelar"},
    {u"pt_PT", u"Ligar a ", u"Nome de utilizador:", u"Palavra-passe:", u"OK", u"Cancelar"},
    {u"ru_RU", u"Подключиться ", u"Имя:", u"Пароль:", u"OK", u"Отмена"},
    {u"zh_TW", u"連線到 ", u"使用者名稱:", u"密碼:", u"確定", u"取消"},
};

typedef std::map<std::u16string, std::u16string> LabelMap;

// Five maps from locale name to text, one per control.
struct LabelTable {
    LabelMap connectTo;
    LabelMap userName;
    LabelMap password;
    LabelMap ok;
    LabelMap cancel;

    LabelTable()
    {
        for (const LabelRow& row : kRows) {
            connectTo[row.locale] = row.connectTo;
            userName[row.locale] = row.userName;
            password[row.locale] = row.password;
            ok[row.locale] = row.ok;
            cancel[row.locale] = row.cancel;
        }
    }
};

// Built when the library loads, freed when it unloads.
const LabelTable gLabels;

std::u16string Lookup(const LabelMap& map, const std::u16string& locale)
{
    LabelMap::const_iterator it = map.find(locale);
    if (it == map.end()) it = map.find(u"en_US");
    return it->second;
}

}  // namespace

std::u16string CUTProxyDlgLabels::GetConnectToLabel(const std::u16string& locale)
{
    return Lookup(gLabels.connectTo, locale);
}

std::u16string CUTProxyDlgLabels::GetUserNameLabel(const std::u16string& locale)
{
    return Lookup(gLabels.userName, locale);
}

std::u16string CUTProxyDlgLabels::GetPasswordLabel(const std::u16string& locale)
{
    return Lookup(gLabels.password, locale);
}

std::u16string CUTProxyDlgLabels::GetOkLabel(const std::u16string& locale)
{
    return Lookup(gLabels.ok, locale);
}

std::u16string CUTProxyDlgLabels::GetCancelLabel(const std::u16string& locale)
{
    return Lookup(gLabels.cancel, locale);
}
