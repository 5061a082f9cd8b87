// One package document: title and visibility, its images from the prepared media, text and source.
import { useMemo, useState } from 'react';
import { failureText } from '../failure';
import { useRoomServices } from '../services';
import type { MediaRef, PackageDocument } from '../types';

export const visibilityWords: Record<string, string> = {
  public: '公开资料',
  private: '私人资料',
  dm_only: '仅主持可见',
  deferred: '按游戏进度发放',
};

const NOT_PREPARED = '请先准备本场资源';

export function DocumentCard({
  id,
  document,
  resourcesReady,
}: {
  id: number;
  document: PackageDocument;
  resourcesReady: boolean;
}) {
  const [open, setOpen] = useState(false);
  // The image shown belongs to the card, so closing and reopening it keeps the page.
  const [index, setIndex] = useState(0);
  const word = document.visibility ? (visibilityWords[document.visibility] ?? '') : '';
  return (
    <details
      className="rounded-md border border-gray-800 bg-gray-900 px-3 py-2"
      onToggle={(event) => setOpen((event.target as HTMLDetailsElement).open)}
    >
      <summary className="cursor-pointer text-sm text-gray-100">
        {document.title} · {word}
      </summary>
      {open ? (
        <DocumentBody id={id} document={document} resourcesReady={resourcesReady} index={index} onIndex={setIndex} />
      ) : null}
    </details>
  );
}

function documentImages(document: PackageDocument): MediaRef[] {
  return (document.media ?? []).filter((m) => typeof m.mimeType === 'string' && m.mimeType.startsWith('image/'));
}

/** The address of the image on page `index`, or why it cannot be shown, for the image it is of. */
function useShownImage(
  id: number,
  document: PackageDocument,
  images: MediaRef[],
  index: number,
  resourcesReady: boolean,
) {
  const { host } = useRoomServices();
  const current = images[Math.min(index, images.length - 1)];
  const key = current ? `${id}/${String(document.documentId)}/${current.assetId}` : '';
  const assetId = current?.assetId;

  // Resolved again whenever the session, document, image or resource state changes.
  const shown = useMemo(() => {
    if (!assetId) return { key: '', url: '', error: '' };
    if (!resourcesReady) return { key: '', url: '', error: failureText(new Error(NOT_PREPARED)) };
    try {
      return { key, url: host.preparedMediaUrl(assetId), error: '' };
    } catch (lookupError) {
      return { key: '', url: '', error: failureText(lookupError) };
    }
  }, [host, key, assetId, resourcesReady]);
  return { key, shown };
}

function ImagePager({
  index,
  count,
  onIndex,
}: {
  index: number;
  count: number;
  onIndex: (update: (index: number) => number) => void;
}) {
  return (
    <div className="flex items-center gap-2">
      <button
        type="button"
        className="admin-button-secondary h-7 px-2 text-xs"
        disabled={index === 0}
        onClick={() => onIndex((i) => Math.max(0, i - 1))}
      >
        上一页
      </button>
      <span className="text-xs text-gray-400">
        {index + 1} / {count}
      </span>
      <button
        type="button"
        className="admin-button-secondary h-7 px-2 text-xs"
        disabled={index >= count - 1}
        onClick={() => onIndex((i) => Math.min(count - 1, i + 1))}
      >
        下一页
      </button>
    </div>
  );
}

function DocumentBody({
  id,
  document,
  resourcesReady,
  index,
  onIndex,
}: {
  id: number;
  document: PackageDocument;
  resourcesReady: boolean;
  index: number;
  onIndex: (update: (index: number) => number) => void;
}) {
  const images = documentImages(document);
  const { key, shown } = useShownImage(id, document, images, index, resourcesReady);
  const error = shown.error;

  const title = document.title;
  return (
    <div className="space-y-2 pt-2 text-sm">
      {images.length > 0 ? (
        <div className="space-y-2">
          <ImagePager index={index} count={images.length} onIndex={onIndex} />
          {shown.key === key && shown.url ? (
            <a href={shown.url} target="_blank" rel="noreferrer">
              <img src={shown.url} alt={`${title}第${index + 1}页`} className="max-w-full rounded" />
            </a>
          ) : (
            <p className="text-xs text-gray-400">{error || '正在读取原图…'}</p>
          )}
        </div>
      ) : null}
      <pre className="whitespace-pre-wrap break-words font-sans text-gray-300">{document.text ?? ''}</pre>
      <p className="text-xs text-gray-500">
        来源：{document.source ?? ''} · {document.locator ?? ''}
      </p>
    </div>
  );
}
