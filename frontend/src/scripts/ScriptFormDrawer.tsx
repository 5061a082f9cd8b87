import { X } from 'lucide-react';
import { useId, type ChangeEvent, type ReactNode } from 'react';
import { confirmAction } from '../shared/confirmAction';
import { CancelButton, SaveButton } from '../shared/FormButtons';
import { inputClass, textAreaClass } from '../shared/styles';
import { ErrorBanner } from '../shared/tableParts';
import type { ScriptForm } from './scriptForm';

export interface ScriptFormDrawerProps {
  title: string;
  description: string;
  form: ScriptForm;
  onChange: (form: ScriptForm) => void;
  onCancel: () => void;
  onSave: () => void;
  submitting: boolean;
  /** The page's message line, repeated here because the drawer covers it. */
  message: string;
  /** The form differs from what the drawer was opened with. */
  changed: boolean;
}

export const DISCARD_CHANGES_QUESTION = '剧本内容尚未保存，确认关闭吗？';

const labelClass = 'mb-1.5 block text-sm font-medium text-gray-200';

export function ScriptFormDrawer({
  title,
  description,
  form,
  onChange,
  onCancel,
  onSave,
  submitting,
  message,
  changed,
}: ScriptFormDrawerProps) {
  // A click beside the panel is easily made by mistake; it asks before typed input is dropped.
  const onBackdrop = async () => {
    if (changed && !(await confirmAction({ message: DISCARD_CHANGES_QUESTION }))) return;
    onCancel();
  };
  return (
    <div className="fixed inset-0 z-50">
      <button
        type="button"
        aria-label={`关闭${title}抽屉`}
        disabled={submitting}
        onClick={() => void onBackdrop()}
        className="absolute inset-0 bg-black/50 backdrop-blur-sm disabled:cursor-not-allowed"
      />
      <aside
        role="dialog"
        aria-label={title}
        className="absolute inset-y-0 right-0 flex w-full flex-col border-l border-gray-800 bg-gray-950 shadow-2xl md:w-3/4"
      >
        <header className="flex h-14 shrink-0 items-center justify-between border-b border-gray-800 px-5">
          <div>
            <h2 className="text-base font-semibold text-white">{title}</h2>
            <p className="text-xs text-gray-500">{description}</p>
          </div>
          <button
            type="button"
            aria-label="关闭"
            disabled={submitting}
            onClick={onCancel}
            className="text-gray-400 transition-colors hover:text-white disabled:cursor-not-allowed disabled:opacity-50"
          >
            <X size={20} />
          </button>
        </header>
        <div className="flex-1 space-y-5 overflow-y-auto p-5">
          <ErrorBanner message={message} />
          <ScriptFormFields form={form} onChange={onChange} />
        </div>
        <DrawerFooter submitting={submitting} onCancel={onCancel} onSave={onSave} />
      </aside>
    </div>
  );
}

interface ScriptFormFieldsProps {
  form: ScriptForm;
  onChange: (form: ScriptForm) => void;
}

function ScriptFormFields({ form, onChange }: ScriptFormFieldsProps) {
  const id = useId();
  /** The id, value and change handler of the field that edits `key`. */
  const field = (key: 'name' | 'intro' | 'remark') => ({
    id: `${id}-${key}`,
    value: form[key],
    onChange: (event: ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) =>
      onChange({ ...form, [key]: event.target.value }),
  });
  return (
    <>
      <Labelled htmlFor={`${id}-name`} label="剧本名称">
        <input {...field('name')} className={inputClass} placeholder="剧本名称" required />
      </Labelled>
      <Labelled htmlFor={`${id}-intro`} label="剧本介绍">
        <textarea {...field('intro')} className={`${textAreaClass} min-h-72`} placeholder="请输入剧本介绍" required />
      </Labelled>
      <Labelled htmlFor={`${id}-remark`} label="备注">
        <textarea {...field('remark')} className={`${textAreaClass} min-h-20`} placeholder="备注，可不填" />
      </Labelled>
    </>
  );
}

function Labelled({ htmlFor, label, children }: { htmlFor: string; label: string; children: ReactNode }) {
  return (
    <div>
      <label htmlFor={htmlFor} className={labelClass}>
        {label}
      </label>
      {children}
    </div>
  );
}

type DrawerFooterProps = Pick<ScriptFormDrawerProps, 'submitting' | 'onCancel' | 'onSave'>;

function DrawerFooter({ submitting, onCancel, onSave }: DrawerFooterProps) {
  return (
    <footer className="flex shrink-0 justify-end gap-2 border-t border-gray-800 px-5 py-3">
      <CancelButton disabled={submitting} onClick={onCancel} />
      <SaveButton disabled={submitting} onClick={onSave} />
    </footer>
  );
}
