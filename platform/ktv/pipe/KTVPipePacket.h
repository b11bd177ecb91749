#pragma once

#include "KTVDictionary.h"
#include "KTVPipe.h"
#include "KTVPipeBase.h"

#include <QString>
#include <QStringList>

class QWidget;

// A request or response: a name "facility.code" (requests) and typed
// attributes. Reference-counted; given up with release().
class KTV_EXPORT KTVPipePacket : public KTVPipeBase {
public:
    // A request named "facility.code", starting with a copy of 'attributes'
    // when given.
    KTVPipePacket(const QString& name, KTVDictionary* attributes, KTVPipe::Synchronicity synchronicity);
    // A response.
    explicit KTVPipePacket(KTVPipe::Synchronicity synchronicity = KTVPipe::Synchronous);
    KTVPipePacket(const KTVPipePacket&) = delete;
    KTVPipePacket& operator=(const KTVPipePacket&) = delete;

    QString name() const { return mName; }
    // The part before the first point, and the part after it.
    QString facility() const;
    QString code() const;
    KTVPipe::Synchronicity synchronicity() const { return mSynchronicity; }

    bool hasAttribute(const QString& key) const;
    KTVValue attribute(const QString& key) const;
    QString attributeAsString(const QString& key) const;
    long attributeAsLong(const QString& key) const;
    QStringList attributeAsStringList(const QString& key) const;
    // A widget carried by an in-process request, or null.
    QWidget* attributeAsWidget(const QString& key) const;
    // A copy of the attributes.
    KTVDictionary attributes() const;
    QStringList attributeKeys() const;

    // Adds the dictionary's keys, replacing those already present.
    void updateAttributes(const KTVDictionaryBase* dictionary);
    void updateAttributes(const KTVDictionaryBase& dictionary) { updateAttributes(&dictionary); }

    void setAttribute(const QString& key, const QString& text, bool flag = false);
    void setAttribute(const QString& key, const char* text, bool flag = false);
    void setAttribute(const QString& key, int number);
    void setAttribute(const QString& key, long number);
    void setAttribute(const QString& key, long long number);
    void setAttribute(const QString& key, const QStringList& list);
    // In-process only: widgets never cross the pipe.
    void setAttribute(const QString& key, QWidget* widget);
    void setAttributeValue(const QString& key, const KTVValue& value);
    void removeAttribute(const QString& key);

private:
    QString mName;
    KTVPipe::Synchronicity mSynchronicity;
    KTVDictionary mAttributes;
};
