/*
 * Holds the texts as UTF-8 literals and converts them to Windows-1251 one by one as they are
 * stored in the table. Both public functions run the same loop over their own list, but
 * FillDefaultTexts first clears its range, while SetBasicTexts only sets the identifiers it lists.
 * The basic identifiers lie outside that range, so the clearing leaves them in place.
 */
#include "i18n/default_texts.h"

#include "i18n/res_strings.h"
#include "i18n/text_table.h"
#include "support/ansi.h"

namespace grevik {
namespace {

struct BuiltInText {
  int32_t id;
  const char* utf8;
};

// Identifiers 10000-10013, 10015, 10016, 10026-10028, 10256-10263 and 20014.
constexpr BuiltInText kBasicTexts[] = {
    {10000, "Подтверждение"},
    {10001, "Информация"},
    {10002, "Предупреждение"},
    {10003, "Ошибка"},
    {10004, "Да"},
    {10005, "Нет"},
    {10006, "OK"},
    {10007, "Отмена"},
    {10008, "Прервать"},
    {10009, "Повторить"},
    {10010, "Пропустить"},
    {10011, "Все"},
    {10012, "Справка"},
    {10013, "Закрыть"},
    {10015, "Да для всех"},
    {10016, "Нет для всех"},
    {10026, "Сохранить изменения?"},
    {10027, "Удалить запись?"},
    {10028, "Удалить выбранные записи?"},
    {10256, "Операция выполнена"},
    {10257, "Операция не выполнена"},
    {10258, "Файл не найден: %s"},
    {10259, "Нет доступа: %s"},
    {10260, "Неверное значение: %s"},
    {10261, "Введите значение"},
    {10262, "Подождите..."},
    {10263, "Загрузка..."},
    {20014, "Завершить работу программы?"},
};

// Of the product family's texts, those this server shows.
constexpr BuiltInText kProductTexts[] = {
    {kTextRunning, "Запущена"},
    {kTextStopped, "Остановлена"},
    {kTextAllModules, "ALL"},
};

template <size_t N>
void SetAll(TResStrings& table, const BuiltInText (&texts)[N]) {
  for (const BuiltInText& text : texts) table.SetText(text.id, Cp1251FromUtf8(text.utf8));
}

}  // namespace

void SetBasicTexts(TResStrings& table) {
  SetAll(table, kBasicTexts);
}

void FillDefaultTexts(TResStrings& table) {
  // Deleted first: in the other order, any text just set inside this range would go too.
  table.DeleteRange(1000000, 1099999);
  SetAll(table, kProductTexts);
}

}  // namespace grevik
